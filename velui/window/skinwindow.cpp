// skinwindow.cpp - CSkinWindow: message routing, building the layout, caption and border hit
// tests, min/max tracking sizes, the caption buttons and notification delivery.
#include "skinwindow.h"

#include <windowsx.h>

#include "attrvalue.h"
#include "controlfactory.h"

namespace VelUI {

const wchar_t CSkinWindow::kLoadFailedText[] = L"加载资源文件失败：";
const wchar_t CSkinWindow::kLoadFailedCaption[] = L"Vel";

namespace {

// Classes over which a press drags the window.
bool is_static_class(CControl* control) {
  // These are compared with the lower-cased class name; a dynamic control, or a class not in this
  // list, is not static.
  static const wchar_t* const kStatic[] = {
      L"control",        L"text",      L"label",       L"container",    L"horizontallayout",
      L"verticallayout", L"tablayout", L"childlayout", L"dialoglayout", L"progresscontainer"};
  if (control->IsDynamic()) return false;
  const std::wstring name = LowerAscii(control->GetClass());
  for (const wchar_t* cls : kStatic)
    if (name == cls) return true;
  return false;
}

}  // namespace

const NotifyMap* CSkinWindow::GetNotifyMap() const {
  // Built once, on the first call; base is null, so lookup ends with this table, and each entry's
  // null control matches any sender. A derived class's map can point its base at this one to keep
  // these handlers behind its own.
  static const NotifyMap map = {nullptr,
                                {
                                    NotifyEntry(L"click", nullptr, &CSkinWindow::OnClick),
                                    NotifyEntry(L"headerclick", nullptr, &CSkinWindow::OnHeaderClick),
                                    NotifyEntry(L"selectchanged", nullptr, &CSkinWindow::OnSelectChanged),
                                    NotifyEntry(L"textchanged", nullptr, &CSkinWindow::OnTextChanged),
                                    NotifyEntry(L"itemselect", nullptr, &CSkinWindow::OnItemSelect),
                                    NotifyEntry(L"timer", nullptr, &CSkinWindow::OnTimer),
                                }};
  return &map;
}

// A message passes through up to four stages in order: the typed handler below,
// HandleCustomMessage, the paint manager, then CWindowBase; a stage ends the chain by leaving
// handled set.
LRESULT CSkinWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  using Handler = LRESULT (CSkinWindow::*)(UINT, WPARAM, LPARAM, bool&);
  Handler handler = nullptr;
  switch (msg) {
    case WM_CREATE: handler = &CSkinWindow::OnCreate; break;
    case WM_DESTROY: handler = &CSkinWindow::OnDestroy; break;
    case WM_SIZE: handler = &CSkinWindow::OnSize; break;
    case WM_SETFOCUS: handler = &CSkinWindow::OnSetFocus; break;
    case WM_KILLFOCUS: handler = &CSkinWindow::OnKillFocus; break;
    case WM_CLOSE: handler = &CSkinWindow::OnClose; break;
    case WM_GETMINMAXINFO: handler = &CSkinWindow::OnGetMinMaxInfo; break;
    case WM_NCCALCSIZE: handler = &CSkinWindow::OnNcCalcSize; break;
    case WM_NCHITTEST: handler = &CSkinWindow::OnNcHitTest; break;
    case WM_NCPAINT: handler = &CSkinWindow::OnNcPaint; break;
    case WM_NCACTIVATE: handler = &CSkinWindow::OnNcActivate; break;
    case WM_KEYDOWN: handler = &CSkinWindow::OnKeyDown; break;
    case WM_CHAR: handler = &CSkinWindow::OnChar; break;
    case WM_SYSCOMMAND: handler = &CSkinWindow::OnSysCommand; break;
    case WM_MOUSEMOVE: handler = &CSkinWindow::OnMouseMove; break;
    case WM_LBUTTONDOWN: handler = &CSkinWindow::OnLButtonDown; break;
    case WM_LBUTTONUP: handler = &CSkinWindow::OnLButtonUp; break;
    case WM_RBUTTONDOWN: handler = &CSkinWindow::OnRButtonDown; break;
    case WM_RBUTTONUP: handler = &CSkinWindow::OnRButtonUp; break;
    case WM_MOUSEWHEEL: handler = &CSkinWindow::OnMouseWheel; break;
    case WM_MOUSEHOVER: handler = &CSkinWindow::OnMouseHover; break;
    default: break;
  }
  // A layered window gets no paint of its own when it appears: ask for one.
  if (msg == WM_WINDOWPOSCHANGED && (reinterpret_cast<WINDOWPOS*>(lParam)->flags & SWP_SHOWWINDOW) &&
      paintManager_.IsLayered())
    paintManager_.Invalidate();
  // A message with no typed handler starts as unhandled; handlers that clear handled, like the
  // stubs below, pass it on and their result is discarded.
  bool handled = handler != nullptr;
  LRESULT result = handler ? (this->*handler)(msg, wParam, lParam, handled) : 0;
  if (handled) return result;
  // Reset to true, so HandleCustomMessage must clear it to pass the message along.
  handled = true;
  result = HandleCustomMessage(msg, wParam, lParam, handled);
  if (handled) return result;
  if (paintManager_.HandleWindowMessage(msg, wParam, lParam, result)) return result;
  return CWindowBase::HandleMessage(msg, wParam, lParam);
}

CControl* CSkinWindow::BuildLayout() {
  CDialogBuilder builder;
  const std::wstring file = GetSkinFile();
  const std::wstring type = GetSkinType();
  CControl* root = type.empty() ? builder.Create(file, std::wstring(), this, &paintManager_)
                                : builder.Create(static_cast<UINT>(ParseInt(file)), type, this, &paintManager_);
  if (!root)
    MessageBoxW(nullptr, (std::wstring(kLoadFailedText) + file).c_str(), kLoadFailedCaption, MB_ICONERROR);
  return root;
}

LRESULT CSkinWindow::OnCreate(UINT, WPARAM, LPARAM, bool& handled) {
  cutSize_ = {-1, -1};  // a new window has no region yet
  const LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
  // WS_CAPTION is stripped so the system draws no title bar; WS_CLIPCHILDREN and WS_CLIPSIBLINGS
  // keep painting out of child and sibling windows.
  SetWindowLongPtrW(hwnd_, GWL_STYLE, (style & ~static_cast<LONG_PTR>(WS_CAPTION)) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  paintManager_.Init(hwnd_, GetManagerName());
  // The filter is added before the layout is built, so key messages reach MessageHandler from the
  // start; the notifier is added only after the root and shadow exist.
  paintManager_.AddPreMessageFilter(this);
  InitResource();
  CControl* root = BuildLayout();
  // No layout, no window: the creation fails (Create returns null) and the program decides.
  if (!root) {
    handled = true;
    return -1;
  }
  paintManager_.AttachRoot(root);
  // The shadow comes with the root, as the window's settings ask.
  shadow_.Create(&paintManager_);
  paintManager_.AddNotifier(this);
  // InitWindow runs last, when controls can be found by name and notifications are delivered.
  InitWindow();
  handled = true;
  return 0;
}

void CSkinWindow::OnFinalMessage(HWND) {
  // The filter and notifier are removed before the root is deleted, so no callback reaches this
  // window while its tree goes away.
  paintManager_.RemovePreMessageFilter(this);
  paintManager_.RemoveNotifier(this);
  shadow_.Destroy();
  // The root's departure clears the manager's references to it and its children.
  delete paintManager_.GetRoot();
}

LRESULT CSkinWindow::HitTestBorders(POINT pt, const RECT& client) const {
  const RECT box = paintManager_.GetSizeBox();
  const RECT inset = paintManager_.GetSizeBoxInset();
  const RECT ref = {client.left + inset.left, client.top + inset.top, client.right - inset.right,
                    client.bottom - inset.bottom};
  // A side of width 0 never matches.
  const bool left = box.left > 0 && pt.x < ref.left + box.left;
  const bool right = box.right > 0 && pt.x >= ref.right - box.right;
  // The top and bottom strips are tested first, so a point in a corner takes the corner code
  // rather than a plain side.
  if (box.top > 0 && pt.y < ref.top + box.top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
  if (box.bottom > 0 && pt.y >= ref.bottom - box.bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  return HTNOWHERE;
}

LRESULT CSkinWindow::OnNcHitTest(UINT, WPARAM, LPARAM lParam, bool& handled) {
  handled = true;
  POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // lParam carries screen coordinates; every test below works in client coordinates.
  ScreenToClient(hwnd_, &pt);
  RECT client = {};
  GetClientRect(hwnd_, &client);
  // A maximised window gets no resize borders, only caption and client hits.
  if (!IsZoomed(hwnd_)) {
    const LRESULT border = HitTestBorders(pt, client);
    if (border != HTNOWHERE) return border;
  }
  const RECT caption = paintManager_.GetCaptionRect();
  // Points in the caption's left or right margins are client area, not caption.
  if (pt.x < client.left + caption.left || pt.x >= client.right - caption.right) return HTCLIENT;
  // A caption bottom of -1 stretches the caption to the client's full height; any other value is
  // scaled by the manager before comparing.
  const LONG bottom = caption.bottom == -1 ? client.bottom : paintManager_.Scale(caption.bottom);
  // Within the caption band a press drags the window only over static controls; buttons and other
  // active controls there stay clickable.
  if (pt.y >= caption.top && pt.y < bottom && IsInStaticControl(paintManager_.FindControl(pt), pt)) return HTCAPTION;
  return HTCLIENT;
}

bool CSkinWindow::IsInStaticControl(CControl* control, POINT) {
  if (!control) return false;
  // Walks from the hit control up to the root; a label inside a button fails, for example, because
  // the button's class is not in the static list.
  for (CControl* c = control; c; c = c->GetParent())
    if (!is_static_class(c)) return false;
  return true;
}

LRESULT CSkinWindow::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, bool& handled) {
  handled = true;
  auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  RECT work = {};
  const HMONITOR found = MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONULL);
  if (found && GetMonitorInfoW(found, &monitor)) {
    work = monitor.rcWork;
    // The maximised position is relative to the window's own monitor.
    if (!(monitor.dwFlags & MONITORINFOF_PRIMARY)) OffsetRect(&work, -work.left, -work.top);
  } else {
    // When no monitor is found, the system work area is used instead.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  }
  const LONG width = work.right - work.left, height = work.bottom - work.top;
  info->ptMaxPosition = {work.left, work.top};
  // The maximised size equals the work area, so a maximised window leaves the taskbar uncovered.
  info->ptMaxSize = {width, height};
  // Both limits are read at the window's scale, so the maximum never falls below the minimum.
  const SIZE maxInfo = paintManager_.GetMaxInfo();
  // A configured maximum of zero or less falls back to the work area's size.
  info->ptMaxTrackSize = {maxInfo.cx > 0 ? paintManager_.Scale(maxInfo.cx) : width,
                          maxInfo.cy > 0 ? paintManager_.Scale(maxInfo.cy) : height};
  const SIZE minInfo = paintManager_.GetMinInfo();
  info->ptMinTrackSize = {paintManager_.Scale(minInfo.cx), paintManager_.Scale(minInfo.cy)};
  return 0;
}

LRESULT CSkinWindow::OnSize(UINT, WPARAM, LPARAM, bool& handled) {
  // handled stays false so the paint manager and default procedure also see WM_SIZE.
  handled = false;
  const SIZE corner = paintManager_.GetRoundCorner();
  // No round corner configured, or the window is minimised: the region is left as it is.
  if ((corner.cx == 0 && corner.cy == 0) || IsIconic(hwnd_)) return 0;
  RECT rc = {};
  GetWindowRect(hwnd_, &rc);
  const SIZE size = {rc.right - rc.left, rc.bottom - rc.top};
  // Creation sizes the window twice to the same size (the scale, then Wine's own WM_SIZE); a
  // window region takes Wine a millisecond.
  if (size.cx == cutSize_.cx && size.cy == cutSize_.cy && corner.cx == cutCorner_.cx && corner.cy == cutCorner_.cy)
    return 0;
  // The extra pixel to the right and below covers the window's last column and row, which the
  // region's far edges leave out.
  const HRGN region = CreateRoundRectRgn(0, 0, size.cx + 1, size.cy + 1, corner.cx, corner.cy);
  // The window owns the region from here on.
  if (!region) return 0;
  // On failure the region still belongs to this code and is freed; cutSize_ is updated only on
  // success, so the next WM_SIZE tries again.
  if (!SetWindowRgn(hwnd_, region, TRUE)) {
    DeleteObject(region);
    return 0;
  }
  cutSize_ = size;
  cutCorner_ = corner;
  return 0;
}

void CSkinWindow::ShowMaxRestoreButtons() {
  const bool zoomed = IsZoomed(hwnd_) != FALSE;
  // Both buttons are optional; a skin lacking either one simply skips it.
  if (CControl* maxButton = paintManager_.FindControl(L"maxbtn")) maxButton->SetVisible(!zoomed);
  if (CControl* restoreButton = paintManager_.FindControl(L"restorebtn")) restoreButton->SetVisible(zoomed);
}

LRESULT CSkinWindow::OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  handled = true;
  // The system uses the low four bits of wParam, so the command is masked before comparing.
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    // Close goes through WM_CLOSE so OnClose and the paint manager handle it like any other close.
    SendMessageW(hwnd_, WM_CLOSE, 0, 0);
    return 0;
  }
  const bool wasZoomed = IsZoomed(hwnd_) != FALSE;
  const LRESULT result = CWindowBase::HandleMessage(msg, wParam, lParam);
  // The buttons are swapped only when the default handling changed the zoom state and left the
  // window not minimised.
  if (hwnd_ && wasZoomed != (IsZoomed(hwnd_) != FALSE) && !IsIconic(hwnd_)) ShowMaxRestoreButtons();
  return result;
}

LRESULT CSkinWindow::OnNcActivate(UINT, WPARAM wParam, LPARAM, bool& handled) {
  // A minimised window leaves WM_NCACTIVATE to the default procedure; otherwise no frame is drawn,
  // and returning TRUE on deactivation (wParam 0) lets it proceed.
  handled = !IsIconic(hwnd_);
  return wParam == 0 ? TRUE : FALSE;
}

LRESULT CSkinWindow::OnNcCalcSize(UINT, WPARAM, LPARAM, bool& handled) {
  // Handled with 0, the default non-client calculation never runs, so the client area is the whole
  // window.
  handled = true;
  return 0;
}

LRESULT CSkinWindow::OnNcPaint(UINT, WPARAM, LPARAM, bool& handled) {
  // Nothing in the non-client area is painted by the system.
  handled = true;
  return 0;
}

// The handlers below leave the message to the paint manager and the default procedure.
LRESULT CSkinWindow::OnClose(UINT, WPARAM, LPARAM, bool& handled) { return handled = false, 0; }
LRESULT CSkinWindow::OnDestroy(UINT, WPARAM, LPARAM, bool& handled) { return handled = false, 0; }
LRESULT CSkinWindow::OnMouseWheel(UINT, WPARAM, LPARAM, bool& handled) { return handled = false, 0; }
LRESULT CSkinWindow::OnMouseHover(UINT, WPARAM, LPARAM, bool& handled) { return handled = false, 0; }
LRESULT CSkinWindow::OnChar(UINT, WPARAM, LPARAM, bool& handled) { return handled = false, 0; }
LRESULT CSkinWindow::OnKeyDown(UINT, WPARAM, LPARAM, bool& handled) { return handled = false, 0; }
LRESULT CSkinWindow::OnKillFocus(UINT, WPARAM, LPARAM, bool& handled) { return handled = false, 0; }
LRESULT CSkinWindow::OnSetFocus(UINT, WPARAM, LPARAM, bool& handled) { return handled = false, 0; }
LRESULT CSkinWindow::OnLButtonDown(UINT, WPARAM, LPARAM, bool& handled) { return handled = false, 0; }
LRESULT CSkinWindow::OnLButtonUp(UINT, WPARAM, LPARAM, bool& handled) { return handled = false, 0; }
LRESULT CSkinWindow::OnRButtonDown(UINT, WPARAM, LPARAM, bool& handled) { return handled = false, 0; }
LRESULT CSkinWindow::OnRButtonUp(UINT, WPARAM, LPARAM, bool& handled) { return handled = false, 0; }
LRESULT CSkinWindow::OnMouseMove(UINT, WPARAM, LPARAM, bool& handled) { return handled = false, 0; }
// HandleCustomMessage is the hook for messages not listed in HandleMessage; this default passes
// everything on.
LRESULT CSkinWindow::HandleCustomMessage(UINT, WPARAM, LPARAM, bool& handled) { return handled = false, 0; }

LONG_PTR CSkinWindow::GetStyle() { return GetWindowLongPtrW(hwnd_, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_CAPTION); }

void CSkinWindow::OnClick(NotifyEvent& msg) {
  // Dispatch is by sender name; a click from any other control does nothing here.
  const std::wstring name = msg.sender ? msg.sender->GetName() : std::wstring();
  if (name == L"closebtn") {
    Close(1);
  } else if (name == L"minbtn") {
    // The window buttons go through WM_SYSCOMMAND so OnSysCommand updates the max/restore buttons
    // after the state changes.
    SendMessageW(hwnd_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (name == L"maxbtn") {
    SendMessageW(hwnd_, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (name == L"restorebtn") {
    SendMessageW(hwnd_, WM_SYSCOMMAND, SC_RESTORE, 0);
  }
}

void CSkinWindow::Notify(NotifyEvent& msg) {
  // Notifications with no sender are dropped before the tables are searched.
  if (!msg.sender) return;
  NotifyPump(msg);
}

LRESULT CSkinWindow::MessageHandler(UINT msg, WPARAM wParam, LPARAM, bool&) {
  // Only Return and Escape key-downs consult ResponseDefaultKeyEvent; its result becomes the
  // filter's return value, and handled is left untouched.
  if (msg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE))
    return ResponseDefaultKeyEvent(wParam) ? TRUE : FALSE;
  return FALSE;
}

bool CSkinWindow::ResponseDefaultKeyEvent(WPARAM key) { return key == VK_ESCAPE; }

CControl* CSkinWindow::CreateControl(const std::wstring&) { return nullptr; }

std::wstring CSkinWindow::QueryControlText(const std::wstring&, const std::wstring&) { return std::wstring(); }

}  // namespace VelUI
