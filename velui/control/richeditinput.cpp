// richeditinput.cpp - CRichEdit input: the window's keyboard and IME messages while the control
// has the focus, mouse events, focus, the text services' timers, selection and clipboard.
#include <windows.h>
// After windows.h: it needs its types.
#include <imm.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "paintmanager.h"
#include "richeditcontrol.h"
#include "texthost.h"

namespace VelUI {

namespace {

bool is_mouse_event(UiEventType type) { return type >= kEventMouseMove && type <= kEventScrollWheel; }

// The window message a mouse event stands for; 0 for the others.
UINT mouse_message(UiEventType type) {
  switch (type) {
    case kEventMouseMove:
      return WM_MOUSEMOVE;
    case kEventButtonDown:
      return WM_LBUTTONDOWN;
    case kEventButtonUp:
      return WM_LBUTTONUP;
    case kEventDblClick:
      return WM_LBUTTONDBLCLK;
    case kEventRButtonDown:
      return WM_RBUTTONDOWN;
    case kEventRButtonUp:
      return WM_RBUTTONUP;
    default:
      return 0;
  }
}

// The clipboard, open for the length of a scope.
class ClipboardScope {
 public:
  explicit ClipboardScope(HWND owner) : open_(OpenClipboard(owner) != FALSE) {}
  ~ClipboardScope() {
    if (open_) CloseClipboard();
  }
  ClipboardScope(const ClipboardScope&) = delete;
  ClipboardScope& operator=(const ClipboardScope&) = delete;
  explicit operator bool() const { return open_; }

 private:
  bool open_;
};

std::wstring clipboard_text(HWND owner) {
  ClipboardScope clipboard(owner);
  if (!clipboard) return std::wstring();
  const HANDLE data = GetClipboardData(CF_UNICODETEXT);
  const auto* text = data ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
  if (!text) return std::wstring();
  // Bounded by the block: a text without its terminator ends there.
  const size_t limit = GlobalSize(data) / sizeof(wchar_t);
  std::wstring copy(text, wcsnlen(text, limit));
  GlobalUnlock(data);
  return copy;
}

bool is_paste_key(WPARAM key) {
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool alt = GetKeyState(VK_MENU) < 0;
  return !alt && ((key == 'V' && ctrl && !shift) || (key == VK_INSERT && shift && !ctrl));
}

}  // namespace

bool CRichEdit::WantsReturnNow() const { return wantReturn_ || (wantCtrlReturn_ && GetKeyState(VK_CONTROL) < 0); }

LRESULT CRichEdit::FilterMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  if (!host_ || !host_->Services() || !manager_ || manager_->GetFocus() != this || !IsVisible() || !IsEnabled())
    return 0;
  switch (msg) {
    case WM_KEYDOWN:
      swallowNextChar_ = false;
      if (wParam == VK_RETURN && !WantsReturnNow()) {
        // The character that follows the key goes too.
        swallowNextChar_ = true;
        handled = true;
        Notify(L"return");
        return 0;
      }
      if (is_paste_key(wParam)) {
        swallowNextChar_ = true;
        handled = true;
        Paste();
        return 0;
      }
      break;
    case WM_CHAR:
      if (swallowNextChar_) {
        swallowNextChar_ = false;
        handled = true;
        return 0;
      }
      if ((wParam == L'\r' || wParam == L'\n') && !WantsReturnNow()) {
        handled = true;
        return 0;
      }
      if (wParam == L'\t' && !wantTab_) {
        handled = true;
        return 0;
      }
      break;
    case WM_IME_STARTCOMPOSITION:
      PlaceImeWindow();
      break;
    case WM_PASTE:
      handled = true;
      Paste();
      return 0;
    case WM_KEYUP:
    case WM_IME_COMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_CHAR:
    case WM_IME_REQUEST:
    case WM_COPY:
    case WM_CUT:
    case WM_CLEAR:
    case WM_UNDO:
      break;
    default:
      return 0;
  }
  bool done = false;
  const LRESULT result = TxSend(msg, wParam, lParam, &done);
  handled = done;
  return result;
}

// The IME's composition window opens at the caret, in the control's font.
void CRichEdit::PlaceImeWindow() const {
  const HWND window = manager_ ? manager_->GetPaintWindow() : nullptr;
  if (!window || !host_) return;
  const HIMC context = ImmGetContext(window);
  if (!context) return;
  COMPOSITIONFORM form = {};
  form.dwStyle = CFS_POINT;
  form.ptCurrentPos = host_->GetCaretPos();
  ImmSetCompositionWindow(context, &form);
  LOGFONTW lf = {};
  if (const HFONT font = CurrentGdiFont(); font && GetObjectW(font, sizeof lf, &lf))
    ImmSetCompositionFontW(context, &lf);
  ImmReleaseContext(window, context);
}

void CRichEdit::HandleEvent(UiEvent& event) {
  if (is_mouse_event(event.type) && !IsMouseEnabled()) {
    if (parent_)
      parent_->HandleEvent(event);
    else
      CContainer::HandleEvent(event);
    return;
  }
  switch (event.type) {
    case kEventSetCursor:
      ::SetCursor(LoadCursorW(nullptr, cursor_ ? MAKEINTRESOURCEW(cursor_) : IDC_IBEAM));
      return;
    case kEventSetFocus:
      CContainer::HandleEvent(event);
      TxSend(WM_SETFOCUS, 0, 0);
      if (autoSelAll_) SelectAll();
      Invalidate();
      return;
    case kEventKillFocus:
      CContainer::HandleEvent(event);
      TxSend(WM_KILLFOCUS, 0, 0);
      Invalidate();
      return;
    case kEventMouseEnter:
    case kEventMouseLeave:
      hot_ = event.type == kEventMouseEnter && IsEnabled();
      Invalidate();
      break;
    case kEventTimer:
      if (host_ && host_->OwnsTimer(static_cast<UINT>(event.wParam))) {
        TxSend(WM_TIMER, event.wParam, 0);
        return;
      }
      break;
    default:
      if (HandleMouseEvent(event)) return;
      break;
  }
  CContainer::HandleEvent(event);
}

bool CRichEdit::HandleMouseEvent(UiEvent& event) {
  const UINT msg = mouse_message(event.type);
  if (msg == 0 || !host_ || !host_->Services() || !IsEnabled()) return false;
  WPARAM keys = event.wParam;
  if (msg == WM_MOUSEMOVE && GetKeyState(VK_LBUTTON) < 0) keys |= MK_LBUTTON;
  TxSend(msg, keys, MAKELPARAM(event.mouse.x, event.mouse.y));
  if (msg != WM_MOUSEMOVE) KeepSelectionInText();
  return true;
}

// Some text services builds let a click place the caret after the final paragraph mark, where
// typing then goes astray: the selection is kept within the text.
void CRichEdit::KeepSelectionInText() {
  CHARRANGE range = {};
  TxSend(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  GETTEXTLENGTHEX how = {GTL_NUMCHARS | GTL_PRECISE, 1200};
  const LONG length = static_cast<LONG>(TxSend(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0));
  if (range.cpMin <= length && range.cpMax <= length) return;
  range.cpMin = std::min(range.cpMin, length);
  range.cpMax = std::min(range.cpMax, length);
  TxSend(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

void CRichEdit::SetSel(long start, long end) { TxSend(EM_SETSEL, static_cast<WPARAM>(start), end); }
void CRichEdit::Copy() { TxSend(WM_COPY, 0, 0); }
void CRichEdit::Cut() { TxSend(WM_CUT, 0, 0); }
// Plain text is pasted as text at the selection (the text services cut it at a line break in a
// single-line field); rich text goes to the text services' own paste.
void CRichEdit::Paste() {
  if (rich_) {
    TxSend(WM_PASTE, 0, 0);
    return;
  }
  if (readOnly_ || !host_) return;
  const std::wstring text = clipboard_text(manager_ ? manager_->GetPaintWindow() : nullptr);
  if (!text.empty()) TxSend(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}
void CRichEdit::Clear() { TxSend(WM_CLEAR, 0, 0); }

}  // namespace VelUI
