// texthost.cpp - CTxtWinHost: riched20.dll's text services loaded from the system folder and the
// host duties they ask of the control.
#include "texthost.h"

#include <algorithm>
#include <cwchar>

#include "krdllsearch.h"
#include "paintmanager.h"
#include "richeditcontrol.h"
#include "velhandle.h"

namespace VelUI {

namespace {

using CreateTextServicesFn = HRESULT(WINAPI*)(IUnknown* outer, ITextHost* host, IUnknown** services);

// The interface ids as riched20.dll exports them; these values where it does not.
const IID kTextServicesId = {0x8d33f740, 0xcf58, 0x11ce, {0xa8, 0x9d, 0x00, 0xaa, 0x00, 0x6c, 0xad, 0xc5}};
const IID kTextHostId = {0xc5bdd8d0, 0xd26e, 0x11ce, {0xa8, 0x9e, 0x00, 0xaa, 0x00, 0x6c, 0xad, 0xc5}};

// Starts with a null factory and the built-in ids; load_library overwrites whatever the DLL
// exports.
struct RichEditLibrary {
  CreateTextServicesFn create = nullptr;
  IID servicesId = kTextServicesId;
  IID hostId = kTextHostId;
};

// If the DLL cannot be loaded, create stays null, and CreateServices then fails for every control.
RichEditLibrary load_library() {
  RichEditLibrary lib;
  // Kept for the life of the process: text services objects run its code until the end. Its own
  // imports come from System32 too.
  const HMODULE module = KRLoadSystemLibrary(L"riched20.dll");
  if (!module) return lib;
  lib.create = reinterpret_cast<CreateTextServicesFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "CreateTextServices")));
  // The exported names are data symbols, so their addresses are read as IIDs.
  if (const FARPROC id = GetProcAddress(module, "IID_ITextServices"))
    lib.servicesId = *reinterpret_cast<const IID*>(id);
  if (const FARPROC id = GetProcAddress(module, "IID_ITextHost")) lib.hostId = *reinterpret_cast<const IID*>(id);
  return lib;
}

const RichEditLibrary& rich_edit_library() {
  // A function-local static is initialised once and is thread-safe, so a concurrent first call
  // waits for the load already running.
  static const RichEditLibrary lib = load_library();
  return lib;
}

DWORD WINAPI preload_library(void*) {
  rich_edit_library();
  return 0;
}

// Falls back from the given DC to the screen DC, then to 96 when neither reports a positive value.
int device_dpi(HDC dc, int index) {
  int dpi = dc ? GetDeviceCaps(dc, index) : 0;
  if (dpi <= 0) {
    UniqueScreenDC screen(GetDC(nullptr));
    dpi = screen ? GetDeviceCaps(screen.get(), index) : 0;
  }
  return dpi > 0 ? dpi : 96;
}

}  // namespace

// The thread handle is closed at once and the thread keeps running; if the thread cannot be
// created, the first rich edit does the load itself.
void CTxtWinHost::PreloadLibrary() {
  // A first rich edit created meanwhile waits for this load instead of starting its own.
  if (const HANDLE thread = CreateThread(nullptr, 0, preload_library, nullptr, 0, nullptr)) CloseHandle(thread);
}

CTxtWinHost::CTxtWinHost(CRichEdit* owner) : owner_(owner) {}

CTxtWinHost::~CTxtWinHost() = default;

// Returns true at once when services already exist, and false when the DLL has no factory. The
// formats are built before creation so that TxGetCharFormat and TxGetParaFormat have values during
// it; PropertyChanged does nothing then, since services_ is still null.
bool CTxtWinHost::CreateServices() {
  const RichEditLibrary& lib = rich_edit_library();
  if (!lib.create || services_) return services_ != nullptr;
  UpdateCharFormat();
  UpdateParaFormat();
  IUnknown* unknown = nullptr;
  if (FAILED(lib.create(nullptr, this, &unknown)) || !unknown) return false;
  void* services = nullptr;
  // The factory's IUnknown is released, so services_ holds only the reference from QueryInterface.
  const HRESULT hr = unknown->QueryInterface(lib.servicesId, &services);
  unknown->Release();
  if (FAILED(hr) || !services) return false;
  services_ = static_cast<ITextServices*>(services);
  return true;
}

// After this, owner_ is null, and every callback that checks it returns early even if the text
// services still call in.
void CTxtWinHost::Shutdown() {
  if (services_) {
    services_->OnTxInPlaceDeactivate();
    services_->Release();
    services_ = nullptr;
  }
  owner_ = nullptr;
}

HWND CTxtWinHost::Window() const {
  CPaintManager* manager = owner_ ? owner_->GetManager() : nullptr;
  return manager ? manager->GetPaintWindow() : nullptr;
}

int CTxtWinHost::DpiY() const {
  CPaintManager* manager = owner_ ? owner_->GetManager() : nullptr;
  return device_dpi(manager ? manager->GetPaintDC() : nullptr, LOGPIXELSY);
}

int CTxtWinHost::DpiX() const {
  CPaintManager* manager = owner_ ? owner_->GetManager() : nullptr;
  return device_dpi(manager ? manager->GetPaintDC() : nullptr, LOGPIXELSX);
}

// The format is built from the control's font, or from DEFAULT_GUI_FONT when there is none or it
// cannot be read. Its size is in twips: an lfHeight of -16 at 96 DPI gives 16 × 1440 / 96 = 240.
void CTxtWinHost::UpdateCharFormat() {
  if (!owner_) return;
  LOGFONTW lf = {};
  const HFONT font = owner_->CurrentGdiFont();
  if (!font || !GetObjectW(font, sizeof lf, &lf)) GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  CHARFORMAT2W cf = {};
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_SIZE | CFM_OFFSET | CFM_FACE | CFM_CHARSET | CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
  // Twips from the font's pixel height at the DC's DPI.
  cf.yHeight = MulDiv(lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight, 1440, DpiY());
  cf.crTextColor = static_cast<COLORREF>(owner_->TextColorRef());
  if (lf.lfWeight >= FW_BOLD) cf.dwEffects |= CFE_BOLD;
  if (lf.lfItalic) cf.dwEffects |= CFE_ITALIC;
  if (lf.lfUnderline) cf.dwEffects |= CFE_UNDERLINE;
  cf.bCharSet = lf.lfCharSet;
  cf.bPitchAndFamily = lf.lfPitchAndFamily;
  // cf is zeroed and at most LF_FACESIZE-1 characters are copied, so the face name stays
  // terminated.
  wcsncpy(cf.szFaceName, lf.lfFaceName, LF_FACESIZE - 1);
  // Kept in a member because TxGetCharFormat hands out a pointer to it.
  charFormat_ = cf;
  PropertyChanged(TXTBIT_CHARFORMATCHANGE);
  // Not every text services build rereads the host's format on the bit: set it as well.
  if (services_) {
    LRESULT ignored = 0;
    services_->TxSendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&charFormat_), &ignored);
    services_->TxSendMessage(EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&charFormat_), &ignored);
  }
}

// Alignment comes from the control, with a single tab stop.
void CTxtWinHost::UpdateParaFormat() {
  if (!owner_) return;
  PARAFORMAT2 pf = {};
  pf.cbSize = sizeof pf;
  pf.dwMask = PFM_ALIGNMENT | PFM_TABSTOPS;
  pf.wAlignment = owner_->GetParagraphAlign();
  pf.cTabCount = 1;
  pf.rgxTabs[0] = 720;  // half an inch
  paraFormat_ = pf;
  PropertyChanged(TXTBIT_PARAFORMATCHANGE);
  if (services_) {
    // Every paragraph, the selection kept.
    LRESULT ignored = 0;
    // The selection is saved, everything is selected with 0..-1, the format is applied, then the
    // saved range is restored; without the restore the whole text would stay selected.
    CHARRANGE keep = {};
    services_->TxSendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&keep), &ignored);
    services_->TxSendMessage(EM_SETSEL, 0, -1, &ignored);
    services_->TxSendMessage(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&paraFormat_), &ignored);
    services_->TxSendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&keep), &ignored);
  }
}

// The bits are passed as both the mask and the new values.
void CTxtWinHost::PropertyChanged(DWORD bits) {
  if (services_) services_->OnTxPropertyBitsChange(bits, bits);
}

// Linear search of the ids registered by TxSetTimer; TxKillTimer does not remove them.
bool CTxtWinHost::OwnsTimer(UINT id) const { return std::find(timers_.begin(), timers_.end(), id) != timers_.end(); }

// Answers IUnknown and the ITextHost id taken from the library, adding a reference on success.
HRESULT STDMETHODCALLTYPE CTxtWinHost::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, rich_edit_library().hostId)) {
    *object = static_cast<ITextHost*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CTxtWinHost::AddRef() { return ++refs_; }

// At zero the host deletes itself, so it must be allocated with new.
ULONG STDMETHODCALLTYPE CTxtWinHost::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

// Hands out the manager's paint DC; TxReleaseDC leaves it alone.
HDC CTxtWinHost::TxGetDC() {
  CPaintManager* manager = owner_ ? owner_->GetManager() : nullptr;
  return manager ? manager->GetPaintDC() : nullptr;
}

// The manager's DC stays with the manager.
INT CTxtWinHost::TxReleaseDC(HDC) { return 1; }

// No native scroll bars: a single-line field scrolls its text by itself.
WINBOOL CTxtWinHost::TxShowScrollBar(INT, WINBOOL) { return FALSE; }
WINBOOL CTxtWinHost::TxEnableScrollBar(INT, INT) { return FALSE; }
WINBOOL CTxtWinHost::TxSetScrollRange(INT, LONG, INT, WINBOOL) { return FALSE; }
WINBOOL CTxtWinHost::TxSetScrollPos(INT, INT, WINBOOL) { return FALSE; }

// Invalidation requests are forwarded to the control; a null rectangle stands for the whole
// control.
void CTxtWinHost::TxInvalidateRect(LPCRECT rc, WINBOOL) {
  if (owner_) owner_->OnTxInvalidate(rc);
}

void CTxtWinHost::TxViewChange(WINBOOL) {
  if (owner_) owner_->OnTxInvalidate(nullptr);
}

// Only the size is kept; the caret bitmap is ignored because PaintCaret draws the caret itself.
WINBOOL CTxtWinHost::TxCreateCaret(HBITMAP, INT width, INT height) {
  caretSize_ = {width, height};
  return TRUE;
}

// Nothing is invalidated before a caret with a positive width exists.
void CTxtWinHost::InvalidateCaret() {
  if (!owner_ || caretSize_.cx <= 0) return;
  const RECT rc = {caretPos_.x, caretPos_.y, caretPos_.x + caretSize_.cx, caretPos_.y + caretSize_.cy};
  owner_->OnTxInvalidate(&rc);
}

WINBOOL CTxtWinHost::TxShowCaret(WINBOOL show) {
  caretShown_ = show != FALSE;
  InvalidateCaret();
  return TRUE;
}

// Both the old and the new caret rectangles are invalidated, so both repaint.
WINBOOL CTxtWinHost::TxSetCaretPos(INT x, INT y) {
  InvalidateCaret();
  caretPos_ = {x, y};
  InvalidateCaret();
  return TRUE;
}

// Fails without an owner or manager. Killing first means a repeated id restarts with the new
// timeout. The ticks come back through CRichEdit::HandleEvent as WM_TIMER.
WINBOOL CTxtWinHost::TxSetTimer(UINT id, UINT timeout) {
  if (!owner_ || !owner_->GetManager()) return FALSE;
  if (!OwnsTimer(id)) timers_.push_back(id);
  CPaintManager* manager = owner_->GetManager();
  manager->KillTimer(owner_, id);
  return manager->SetTimer(owner_, id, timeout) ? TRUE : FALSE;
}

void CTxtWinHost::TxKillTimer(UINT id) {
  if (owner_ && owner_->GetManager()) owner_->GetManager()->KillTimer(owner_, id);
}

void CTxtWinHost::TxScrollWindowEx(INT, INT, LPCRECT, LPCRECT, HRGN, LPRECT, UINT) {
  if (owner_) owner_->OnTxInvalidate(nullptr);
}

// The paint manager captures the mouse for the pressed control already.
void CTxtWinHost::TxSetCapture(WINBOOL) {}

// The services' focus request becomes the control's own SetFocus.
void CTxtWinHost::TxSetFocus() {
  if (owner_) owner_->SetFocus();
}

void CTxtWinHost::TxSetCursor(HCURSOR cursor, WINBOOL) { ::SetCursor(cursor); }

// Converts relative to the paint window, and fails when there is none.
WINBOOL CTxtWinHost::TxScreenToClient(LPPOINT pt) {
  const HWND window = Window();
  return window ? ::ScreenToClient(window, pt) : FALSE;
}

WINBOOL CTxtWinHost::TxClientToScreen(LPPOINT pt) {
  const HWND window = Window();
  return window ? ::ClientToScreen(window, pt) : FALSE;
}

// Reports an old state of 0; no activation takes place.
HRESULT CTxtWinHost::TxActivate(LONG* oldState) {
  if (oldState) *oldState = 0;
  return S_OK;
}

HRESULT CTxtWinHost::TxDeactivate(LONG) { return S_OK; }

// The control's text rectangle serves as the client area; without an owner it is empty.
HRESULT CTxtWinHost::TxGetClientRect(LPRECT rc) {
  if (!rc) return E_INVALIDARG;
  *rc = owner_ ? owner_->GetTextRect() : RECT{};
  return S_OK;
}

// The text padding is in the client rectangle already.
HRESULT CTxtWinHost::TxGetViewInset(LPRECT rc) {
  if (rc) *rc = RECT{};
  return S_OK;
}

// The CHARFORMAT2W member is passed as CHARFORMATW; its cbSize tells the services which structure
// it is.
HRESULT CTxtWinHost::TxGetCharFormat(const CHARFORMATW** format) {
  if (!format) return E_INVALIDARG;
  *format = reinterpret_cast<const CHARFORMATW*>(&charFormat_);
  return S_OK;
}

HRESULT CTxtWinHost::TxGetParaFormat(const PARAFORMAT** format) {
  if (!format) return E_INVALIDARG;
  *format = reinterpret_cast<const PARAFORMAT*>(&paraFormat_);
  return S_OK;
}

COLORREF CTxtWinHost::TxGetSysColor(int index) { return GetSysColor(index); }

// The background is opaque unless the control is transparent; without an owner it is transparent.
HRESULT CTxtWinHost::TxGetBackStyle(TXTBACKSTYLE* style) {
  if (!style) return E_INVALIDARG;
  *style = owner_ && !owner_->IsTransparent() ? TXTBACK_OPAQUE : TXTBACK_TRANSPARENT;
  return S_OK;
}

// Without an owner the limit is 0x7FFF.
HRESULT CTxtWinHost::TxGetMaxLength(DWORD* length) {
  if (!length) return E_INVALIDARG;
  *length = owner_ ? static_cast<DWORD>(owner_->GetLimitText()) : 0x7FFF;
  return S_OK;
}

HRESULT CTxtWinHost::TxGetScrollBars(DWORD* scrollBars) {
  if (!scrollBars) return E_INVALIDARG;
  *scrollBars = owner_ ? owner_->GetScrollStyle() : 0;
  return S_OK;
}

HRESULT CTxtWinHost::TxGetPasswordChar(TCHAR* ch) {
  if (!ch) return E_INVALIDARG;
  *ch = L'*';
  return S_OK;
}

HRESULT CTxtWinHost::TxGetAcceleratorPos(LONG* cp) {
  if (cp) *cp = -1;
  return S_OK;
}

// The client rectangle in HIMETRIC: no zoom.
HRESULT CTxtWinHost::TxGetExtent(LPSIZEL extent) {
  // The size is in HIMETRIC, 2540 per inch: 200 pixels at 96 DPI gives MulDiv(200, 2540, 96) =
  // 5292.
  if (!extent) return E_INVALIDARG;
  const RECT rc = owner_ ? owner_->GetTextRect() : RECT{};
  extent->cx = MulDiv(rc.right - rc.left, 2540, DpiX());
  extent->cy = MulDiv(rc.bottom - rc.top, 2540, DpiY());
  return S_OK;
}

HRESULT CTxtWinHost::OnTxCharFormatChange(const CHARFORMATW*) { return S_OK; }
HRESULT CTxtWinHost::OnTxParaFormatChange(const PARAFORMAT*) { return S_OK; }

// Word wrap is reported only for a multi-line control whose scroll style lacks ES_AUTOHSCROLL. The
// result is limited to the bits in mask.
HRESULT CTxtWinHost::TxGetPropertyBits(DWORD mask, DWORD* bits) {
  if (!bits) return E_INVALIDARG;
  DWORD value = 0;
  if (owner_) {
    if (owner_->IsRich()) value |= TXTBIT_RICHTEXT;
    if (owner_->IsMultiLine()) value |= TXTBIT_MULTILINE;
    if (owner_->IsReadOnly()) value |= TXTBIT_READONLY;
    if (owner_->IsPassword()) value |= TXTBIT_USEPASSWORD;
    if (owner_->IsMultiLine() && !(owner_->GetScrollStyle() & ES_AUTOHSCROLL)) value |= TXTBIT_WORDWRAP;
  }
  *bits = value & mask;
  return S_OK;
}

// Only EN_CHANGE is passed on; every other notification is accepted and dropped.
HRESULT CTxtWinHost::TxNotify(DWORD notify, void*) {
  if (owner_ && notify == EN_CHANGE) owner_->OnTxTextChanged();
  return S_OK;
}

// The IME context belongs to the paint window; a context is released only when both a window and a
// context exist.
HIMC CTxtWinHost::TxImmGetContext() {
  const HWND window = Window();
  return window ? ImmGetContext(window) : nullptr;
}

void CTxtWinHost::TxImmReleaseContext(HIMC context) {
  const HWND window = Window();
  if (window && context) ImmReleaseContext(window, context);
}

// No selection bar, so clicks at the left edge place the caret like any other.
HRESULT CTxtWinHost::TxGetSelectionBarWidth(LONG* width) {
  if (width) *width = 0;
  return S_OK;
}

}  // namespace VelUI
