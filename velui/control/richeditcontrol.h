// richeditcontrol.h - CRichEdit: a text input drawn by windowless rich edit text services inside the
// toolkit's window (the install folder box): placeholder text, a caret painted in the text colour,
// "textchanged" and "return" notifications, keyboard and IME input while focused, clipboard.
#pragma once
#include <windows.h>
// After windows.h: it needs its types.
#include <richedit.h>

#include <memory>
#include <string>

#include "container.h"
#include "uievent.h"

namespace VelUI {

class CTxtWinHost;

class CRichEdit : public CContainer {
 public:
  CRichEdit();
  ~CRichEdit() override;

  const wchar_t* GetClass() const override;
  // "RichEdit"; "WantTab" answers only when the control keeps Tab for itself.
  void* GetInterfaceByName(const std::wstring& name) override;
  UINT GetControlFlags() const override;
  void SetManager(CPaintManager* manager, CControl* parent, bool init = true) override;
  void OnInit() override;
  std::wstring GetText() const override;
  void SetText(const std::wstring& text) override;
  void SetEnabled(bool enable = true) override;
  void SetPos(RECT rc, bool invalidate = true) override;
  void HandleEvent(UiEvent& event) override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void PaintStatusImage(HDC dc) override;
  void PaintText(HDC dc) override;

  // Style flags.
  bool IsMultiLine() const { return multiLine_; }
  void SetMultiLine(bool multiLine);
  bool IsWantTab() const { return wantTab_; }
  void SetWantTab(bool want) { wantTab_ = want; }
  bool IsWantReturn() const { return wantReturn_; }
  void SetWantReturn(bool want) { wantReturn_ = want; }
  bool IsWantCtrlReturn() const { return wantCtrlReturn_; }
  void SetWantCtrlReturn(bool want) { wantCtrlReturn_ = want; }
  bool IsTransparent() const { return transparent_; }
  void SetTransparent(bool transparent);
  bool IsRich() const { return rich_; }
  void SetRich(bool rich);
  bool IsReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);
  bool IsPassword() const { return password_; }
  void SetPassword(bool password);
  DWORD GetScrollStyle() const;  // WS_HSCROLL, WS_VSCROLL, ES_AUTOHSCROLL, ES_AUTOVSCROLL

  int GetFont() const { return font_; }
  void SetFont(int id);
  // ARGB; 0 uses the window's default text colour.
  DWORD GetTextColor() const { return textColor_; }
  void SetTextColor(DWORD color);
  // The limit of characters; 0x7FFF when not positive.
  int GetLimitText() const { return maxChar_; }
  void SetLimitText(int limit);
  // PFA_LEFT, PFA_CENTER or PFA_RIGHT.
  WORD GetParagraphAlign() const { return align_; }
  void SetParagraphAlign(WORD align);
  // Scaled when both "RichEditDpiTextPadding" and the control's DPI text padding are set.
  RECT GetTextPadding() const;
  void SetTextPadding(RECT padding);
  bool IsRichEditDpiTextPadding() const { return richEditDpiTextPadding_; }
  void SetRichEditDpiTextPadding(bool dpi);
  // Client rectangle of the text: the item minus the text padding.
  RECT GetTextRect() const;

  std::wstring GetTipValue() const { return tipValue_; }
  void SetTipValue(const std::wstring& text);
  // Whether the placeholder is showing now (empty text; not focused unless it shows then too).
  bool IsTipValueShown() const;

  // Selection and clipboard.
  void SetSel(long start, long end);
  void SelectAll() { SetSel(0, -1); }
  void Copy();
  void Cut();
  // The clipboard's text at the selection.
  void Paste();
  void Clear();

  // The text services' answer to a message (0 when there are none).
  LRESULT TxSend(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled = nullptr) const;

  // Called by the host.
  void OnTxTextChanged();
  void OnTxInvalidate(const RECT* rc);
  COLORREF TextColorRef() const;  // the effective text colour
  HFONT CurrentGdiFont() const;

 private:
  class Filter;
  class DpiListener;

  void CreateHost();
  void DestroyHost();
  void Register(CPaintManager* manager);
  void Unregister(CPaintManager* manager);
  // Keyboard and IME messages of the window while this control has the focus (richeditinput.cpp).
  LRESULT FilterMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  bool HandleMouseEvent(UiEvent& event);
  void KeepSelectionInText();
  void PlaceImeWindow() const;
  bool WantsReturnNow() const;
  RECT ScaledPadding(const RECT& padding) const;
  void OnDpiChanged();
  void ClientRectChanged();
  DWORD EffectiveTextColor() const;
  void PaintCaret(HDC dc);
  void PaintTipValue(HDC dc);

  CTxtWinHost* host_ = nullptr;  // counted: released, not deleted
  std::unique_ptr<Filter> filter_;
  std::unique_ptr<DpiListener> dpiListener_;
  CPaintManager* registeredWith_ = nullptr;
  bool multiLine_ = false;
  bool wantTab_ = false;
  bool wantReturn_ = false;
  bool wantCtrlReturn_ = false;
  bool transparent_ = true;
  bool rich_ = false;
  bool readOnly_ = false;
  bool password_ = false;
  bool vScrollBar_ = false;
  bool hScrollBar_ = false;
  bool autoVScroll_ = false;
  bool autoHScroll_ = true;
  int font_ = -1;
  DWORD textColor_ = 0;
  int maxChar_ = 0x7FFF;
  WORD align_ = PFA_LEFT;
  std::wstring normalImage_;
  std::wstring hotImage_;
  std::wstring focusedImage_;
  std::wstring disabledImage_;
  RECT textPadding_ = {};
  std::wstring tipValue_;
  DWORD tipValueColor_ = 0;
  bool tipValueEndEllipsis_ = false;
  UINT tipValueAlign_ = DT_LEFT;
  bool focusShowTipValue_ = false;
  RECT tipValuePadding_ = {};
  bool enabledAlpha_ = false;
  bool wantMenu_ = false;
  bool caretFollowTextColor_ = false;
  bool firstFocus_ = false;
  bool autoSelAll_ = false;
  bool richEditDpiTextPadding_ = false;
  bool hot_ = false;
  bool swallowNextChar_ = false;  // the character of a key handled here
};

}  // namespace VelUI
