// texthost.h - CTxtWinHost: the windowless text services' host for a CRichEdit. It answers the
// text services' questions from the control (client rectangle, formats, style bits), and turns
// their requests (invalidation, caret, focus, timers, notifications) into the toolkit's.
#pragma once
#include <windows.h>
// After windows.h: these need its types.
#include <imm.h>
#include <ole2.h>
#include <richedit.h>
#include <textserv.h>

#include <vector>

namespace VelUI {

class CRichEdit;

class CTxtWinHost final : public ITextHost {
 public:
  explicit CTxtWinHost(CRichEdit* owner);
  CTxtWinHost(const CTxtWinHost&) = delete;
  CTxtWinHost& operator=(const CTxtWinHost&) = delete;

  // Starts loading riched20.dll on a thread of its own (its libraries take ~25 ms under Wine),
  // for a program that will show a rich edit soon; without the thread it loads on first use.
  static void PreloadLibrary();
  // Creates the text services over this host; false when riched20.dll or its entry is missing.
  bool CreateServices();
  ITextServices* Services() const { return services_; }
  // Releases the text services and forgets the owner (the host may live on while referenced).
  void Shutdown();

  // The formats from the control's font, colour and alignment; the text services are told.
  void UpdateCharFormat();
  void UpdateParaFormat();
  // A style bit changed: the text services ask again.
  void PropertyChanged(DWORD bits);

  // The caret as the text services placed it (client coordinates), for painting it.
  bool IsCaretShown() const { return caretShown_; }
  POINT GetCaretPos() const { return caretPos_; }
  SIZE GetCaretSize() const { return caretSize_; }
  // Whether a timer id belongs to the text services.
  bool OwnsTimer(UINT id) const;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // ITextHost
  HDC TxGetDC() override;
  INT TxReleaseDC(HDC dc) override;
  WINBOOL TxShowScrollBar(INT bar, WINBOOL show) override;
  WINBOOL TxEnableScrollBar(INT flags, INT arrows) override;
  WINBOOL TxSetScrollRange(INT bar, LONG minPos, INT maxPos, WINBOOL redraw) override;
  WINBOOL TxSetScrollPos(INT bar, INT pos, WINBOOL redraw) override;
  void TxInvalidateRect(LPCRECT rc, WINBOOL mode) override;
  void TxViewChange(WINBOOL update) override;
  WINBOOL TxCreateCaret(HBITMAP bitmap, INT width, INT height) override;
  WINBOOL TxShowCaret(WINBOOL show) override;
  WINBOOL TxSetCaretPos(INT x, INT y) override;
  WINBOOL TxSetTimer(UINT id, UINT timeout) override;
  void TxKillTimer(UINT id) override;
  void TxScrollWindowEx(INT dx, INT dy, LPCRECT scroll, LPCRECT clip, HRGN update, LPRECT updateRect,
                        UINT flags) override;
  void TxSetCapture(WINBOOL capture) override;
  void TxSetFocus() override;
  void TxSetCursor(HCURSOR cursor, WINBOOL text) override;
  WINBOOL TxScreenToClient(LPPOINT pt) override;
  WINBOOL TxClientToScreen(LPPOINT pt) override;
  HRESULT TxActivate(LONG* oldState) override;
  HRESULT TxDeactivate(LONG newState) override;
  HRESULT TxGetClientRect(LPRECT rc) override;
  HRESULT TxGetViewInset(LPRECT rc) override;
  HRESULT TxGetCharFormat(const CHARFORMATW** format) override;
  HRESULT TxGetParaFormat(const PARAFORMAT** format) override;
  COLORREF TxGetSysColor(int index) override;
  HRESULT TxGetBackStyle(TXTBACKSTYLE* style) override;
  HRESULT TxGetMaxLength(DWORD* length) override;
  HRESULT TxGetScrollBars(DWORD* scrollBars) override;
  HRESULT TxGetPasswordChar(TCHAR* ch) override;
  HRESULT TxGetAcceleratorPos(LONG* cp) override;
  HRESULT TxGetExtent(LPSIZEL extent) override;
  HRESULT OnTxCharFormatChange(const CHARFORMATW* format) override;
  HRESULT OnTxParaFormatChange(const PARAFORMAT* format) override;
  HRESULT TxGetPropertyBits(DWORD mask, DWORD* bits) override;
  HRESULT TxNotify(DWORD notify, void* data) override;
  HIMC TxImmGetContext() override;
  void TxImmReleaseContext(HIMC context) override;
  HRESULT TxGetSelectionBarWidth(LONG* width) override;

 private:
  ~CTxtWinHost();
  HWND Window() const;
  // The vertical and horizontal DPI of the window's DC (the screen's when it gives none).
  int DpiY() const;
  int DpiX() const;
  void InvalidateCaret();

  ULONG refs_ = 1;
  CRichEdit* owner_;
  ITextServices* services_ = nullptr;
  CHARFORMAT2W charFormat_ = {};
  PARAFORMAT2 paraFormat_ = {};
  bool caretShown_ = false;
  POINT caretPos_ = {};
  SIZE caretSize_ = {};
  std::vector<UINT> timers_;
};

}  // namespace VelUI
