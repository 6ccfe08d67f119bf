// paintmanagerinput.cpp - CPaintManager's message handling: the window messages, mouse, keys,
// shortcuts and Tab, routed to the controls under the mouse or with the focus.
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cwctype>

#include "paintmanager.h"

namespace VelUI {

// A press that moves further than this starts a drag.
static const int kDragThreshold = 4;

// Builds the modifier and button mask that every UiEvent carries. A negative GetKeyState result
// means the key is down, because the high bit is set.
static WORD key_state() {
  WORD state = 0;
  if (GetKeyState(VK_LBUTTON) < 0) state |= kKeyLButton;
  if (GetKeyState(VK_RBUTTON) < 0) state |= kKeyRButton;
  if (GetKeyState(VK_SHIFT) < 0) state |= kKeyShift;
  if (GetKeyState(VK_CONTROL) < 0) state |= kKeyControl;
  if (GetKeyState(VK_MENU) < 0) state |= kKeyAlt;
  return state;
}

// The range includes WM_MOUSEWHEEL, whose lParam holds screen rather than client coordinates, so
// callers exclude it where they read a point.
static bool is_mouse_message(UINT msg) { return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST; }

// A null control is ignored, so callers can pass focus_, click_ or key_ without checking them. The
// event's mouse position is always lastMouse_, not the message's own lParam.
void CPaintManager::SendEvent(CControl* control, UiEventType type, WPARAM wParam, LPARAM lParam, wchar_t key) {
  if (!control) return;
  UiEvent e;
  e.type = type;
  e.sender = control;
  e.timestamp = GetTickCount();
  e.mouse = lastMouse_;
  e.key = key;
  e.keyState = key_state();
  e.wParam = wParam;
  e.lParam = lParam;
  control->Event(e);
}

bool CPaintManager::HandleWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (!window_) return false;
  // The filters are iterated over a copy, so a filter that adds or removes filters inside its
  // handler cannot invalidate the loop. The first filter that reports the message handled ends the
  // routing.
  const std::vector<IMessageFilter*> filters = filters_;
  for (IMessageFilter* f : filters) {
    bool handled = false;
    const LRESULT r = f->MessageHandler(msg, wParam, lParam, handled);
    if (!handled) continue;
    if (is_mouse_message(msg) && msg != WM_MOUSEWHEEL) lastMouse_ = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    result = r;
    return true;
  }
  // A layered window has no system frame, so the non-client size and paint messages are swallowed.
  // WM_NCACTIVATE answers 1 when deactivating (wParam 0) and 0 otherwise.
  if (layered_) {
    if (msg == WM_NCCALCSIZE || msg == WM_NCPAINT) {
      result = 0;
      return true;
    }
    if (msg == WM_NCACTIVATE && !IsIconic(window_)) {
      result = wParam == 0 ? 1 : 0;
      return true;
    }
  }
  switch (msg) {
    // This is the clean-up turn: controls queued by AddDelayedCleanup are destroyed here, outside
    // the call that queued them.
    case kMsgCleanup:
      ProcessCleanup();
      result = 0;
      return true;
    case kMsgLoadImages:
      images_.LoadStreamed();
      result = 0;
      return true;
    case WM_COMMAND:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_NOTIFY:
      // Only messages that a child window claims with a non-zero reply count as handled; the rest
      // go on to default processing.
      return ReflectToChild(msg, wParam, lParam, result);
    case WM_TIMER:
      OnTimer(static_cast<UINT>(wParam));
      // WM_TIMER returns false, so the window procedure still sees it after the controls' timers
      // run.
      return false;
    case WM_PAINT:
      OnPaint();
      result = 0;
      return true;
    // Reporting the background as erased stops the system from clearing it, because OnPaint covers
    // the whole client area.
    case WM_ERASEBKGND:
      result = 1;
      return true;
    case WM_SIZE:
      // The focused control is told about the size change. Layout is only marked dirty here and
      // runs at the next paint.
      SendEvent(focus_, kEventWindowSize);
      if (root_) root_->RequestLayout();
      updateNeeded_ = true;
      return false;
    case WM_SETFOCUS:
      SendEvent(focus_, kEventSetFocus);
      return false;
    case WM_KILLFOCUS:
      // click_ is cleared before the button-up is sent, so the pressed control's handler already
      // sees no press in progress and no capture held.
      if (click_ && killFocusButtonUp_) {
        CControl* pressed = click_;
        click_ = nullptr;
        if (mouseCapture_) ReleaseCapture();
        mouseCapture_ = false;
        SendEvent(pressed, kEventButtonUp);
      }
      SetFocus(nullptr);
      return false;
    case WM_CLOSE:
      OnClose();
      return false;
    case WM_SETCURSOR:
      if (!OnSetCursor(lParam)) return false;
      result = TRUE;
      return true;
    // Limits are stored unscaled and multiplied by the DPI scale here. A zero or negative value
    // leaves the system's default for that axis. The maximum also sets ptMaxSize, the size of the
    // maximized window.
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      if (minInfo_.cx > 0) info->ptMinTrackSize.x = Scale(minInfo_.cx);
      if (minInfo_.cy > 0) info->ptMinTrackSize.y = Scale(minInfo_.cy);
      if (maxInfo_.cx > 0) info->ptMaxTrackSize.x = info->ptMaxSize.x = Scale(maxInfo_.cx);
      if (maxInfo_.cy > 0) info->ptMaxTrackSize.y = info->ptMaxSize.y = Scale(maxInfo_.cy);
      return false;
    }
    case WM_CONTEXTMENU:
      if (mouseCapture_) ReleaseCapture();
      mouseCapture_ = false;
      // The context menu goes to the pressed control. With no press click_ is null and nothing is
      // sent; HandleButton keeps click_ after a right-up only for controls that use a context
      // menu.
      SendEvent(click_, kEventContextMenu, wParam, lParam);
      return false;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      return HandleKeyMessage(msg, wParam, lParam);
    default:
      return HandleMouseMessage(msg, wParam, lParam, result);
  }
}

// For WM_NOTIFY the sender comes from the NMHDR header; for WM_COMMAND and WM_CTLCOLOR* lParam is
// the child's handle. A menu or accelerator WM_COMMAND has lParam 0 and falls through.
bool CPaintManager::ReflectToChild(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  HWND child = nullptr;
  if (msg == WM_NOTIFY)
    child = lParam ? reinterpret_cast<NMHDR*>(lParam)->hwndFrom : nullptr;
  else
    child = reinterpret_cast<HWND>(lParam);
  if (!child || child == window_ || !IsWindow(child)) return false;
  // The child receives the message number offset by 0x2000. A child that handles it but replies 0
  // is treated as not handling it.
  const LRESULT r = SendMessageW(child, msg + 0x2000, wParam, lParam);
  if (r == 0) return false;
  result = r;
  return true;
}

// key_ remembers which control got the key-down or char, so the matching key-up reaches the same
// control even if focus has moved since. Each key-up then clears it.
bool CPaintManager::HandleKeyMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KEYUP) {
    SendEvent(key_, kEventKeyUp, wParam, lParam, static_cast<wchar_t>(wParam));
    key_ = nullptr;
    return false;
  }
  key_ = focus_;
  SendEvent(focus_, msg == WM_CHAR ? kEventChar : kEventKeyDown, wParam, lParam, static_cast<wchar_t>(wParam));
  return false;
}

// Hover and press are ended with their leave and button-up events before focus is dropped.
// Activation is handed back to the owner only when this window is the active one.
void CPaintManager::OnClose() {
  if (hover_) SendEvent(hover_, kEventMouseLeave);
  hover_ = nullptr;
  if (click_) {
    CControl* pressed = click_;
    click_ = nullptr;
    SendEvent(pressed, kEventButtonUp);
  }
  SetFocus(nullptr);
  const HWND owner = GetWindow(window_, GW_OWNER);
  if (owner && GetActiveWindow() == window_) ::SetFocus(owner);
  toolTip_.Destroy();
  toolTip_.Forget();
}

// Cursor setting is declined outside the client area and during capture, so the system cursor
// applies there. Only controls flagged kFlagSetCursor get the event, and the caller then answers
// TRUE.
bool CPaintManager::OnSetCursor(LPARAM lParam) {
  if (LOWORD(lParam) != HTCLIENT || mouseCapture_) return false;
  POINT pt = {};
  GetCursorPos(&pt);
  ScreenToClient(window_, &pt);
  CControl* control = FindControl(pt);
  if (!control || !(control->GetControlFlags() & kFlagSetCursor)) return false;
  SendEvent(control, kEventSetCursor);
  return true;
}

bool CPaintManager::HandleMouseMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  const POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (msg) {
    case WM_MOUSEMOVE:
      OnMouseMove(pt, wParam);
      return false;
    case WM_MOUSEHOVER:
      OnMouseHover(pt);
      return false;
    case WM_MOUSELEAVE:
    case WM_NCMOUSELEAVE:
      OnMouseLeave();
      return false;
    case WM_MOUSEWHEEL:
      OnMouseWheel(wParam, lParam);
      result = 0;
      return false;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      return HandleButton(msg, wParam, lParam);
    default:
      return false;
  }
}

// TrackMouseEvent is armed once per cycle. OnMouseHover and OnMouseLeave clear mouseTracking_, so
// the next move arms it again.
void CPaintManager::OnMouseMove(POINT pt, WPARAM wParam) {
  if (!mouseTracking_) {
    TRACKMOUSEEVENT tme = {sizeof tme, TME_HOVER | TME_LEAVE, window_, toolTip_.HoverTime()};
    TrackMouseEvent(&tme);
    mouseTracking_ = true;
  }
  lastMouse_ = pt;
  CControl* control = FindControl(pt);
  // A control belonging to another manager is ignored entirely, though lastMouse_ has already
  // moved.
  if (control && control->GetManager() != this) return;
  // Hover is frozen while capture is held, so a pressed control keeps its hover state while
  // dragged outside its bounds.
  if (!mouseCapture_ && control != hover_) {
    CControl* old = hover_;
    hover_ = control;
    if (old) {
      toolTip_.Hide(window_);
      SendEvent(old, kEventMouseLeave, wParam);
    }
    if (hover_) SendEvent(hover_, kEventMouseEnter, wParam);
  }
  if (click_) {
    // The drag threshold is measured per axis from the press point. For example, pressed at
    // (10,10) and moved to (15,10) gives 5 > 4, so BeginDrag is sent on every such move while the
    // left button stays down. click_ is re-checked after each event because a handler may clear
    // it.
    const bool moved = abs(pt.x - buttonDown_.x) > kDragThreshold || abs(pt.y - buttonDown_.y) > kDragThreshold;
    if (moved && (wParam & MK_LBUTTON)) SendEvent(click_, kEventBeginDrag, wParam);
    if (click_ && click_->IsDragMove()) SendEvent(click_, kEventDragMoving, wParam);
    if (click_) SendEvent(click_, kEventMouseMove, wParam);
  } else if (control) {
    SendEvent(control, kEventMouseMove, wParam);
  }
}

bool CPaintManager::HandleButton(UINT msg, WPARAM wParam, LPARAM lParam) {
  lastMouse_ = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  const bool down = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN;
  if (down) {
    // The window takes keyboard focus before the control does, so the control's SetFocus works
    // inside a focused window.
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) ::SetFocus(window_);
    CControl* control = FindControl(lastMouse_);
    // A press on empty space, or on another manager's control, records nothing, so the matching
    // button-up is ignored at the click_ check.
    if (!control || control->GetManager() != this) return false;
    buttonDown_ = lastMouse_;
    click_ = control;
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
      // Only the left button captures the mouse. Right and middle presses record click_ without
      // capture.
      SetCapture(window_);
      mouseCapture_ = true;
      control->SetFocus();
      if (click_ && click_->IsDragMove()) SendEvent(click_, kEventDragMoveBegin, wParam, lParam);
    }
    const UiEventType type = msg == WM_LBUTTONDOWN    ? kEventButtonDown
                             : msg == WM_LBUTTONDBLCLK ? kEventDblClick
                             : msg == WM_RBUTTONDOWN   ? kEventRButtonDown
                                                       : kEventMButtonDown;
    SendEvent(click_, type, wParam, lParam);
    return false;
  }
  if (msg == WM_RBUTTONUP) {
    CControl* target = click_ ? click_ : FindControl(lastMouse_);
    // A control that uses a context menu stays pressed after the right-up, so the WM_CONTEXTMENU
    // that follows reaches it.
    if (target && !target->IsContextMenuUsed()) click_ = nullptr;
    SendEvent(target, kEventRButtonUp, wParam, lParam);
    return false;
  }
  // From here only left-up and middle-up remain. click_ is cleared before any event is sent.
  if (!click_) return false;
  CControl* pressed = click_;
  click_ = nullptr;
  if (msg == WM_LBUTTONUP) {
    if (mouseCapture_) ReleaseCapture();
    mouseCapture_ = false;
    if (pressed->IsDragMove()) SendEvent(pressed, kEventDragMoveEnd, wParam, lParam);
  }
  SendEvent(pressed, msg == WM_LBUTTONUP ? kEventButtonUp : kEventMButtonUp, wParam, lParam);
  return false;
}

void CPaintManager::OnMouseWheel(WPARAM wParam, LPARAM lParam) {
  POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ScreenToClient(window_, &pt);
  CControl* control = FindControl(pt);
  const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
  // The control receives 1 for a negative delta (wheel toward the user) and 0 otherwise.
  if (control && control->GetManager() == this) SendEvent(control, kEventScrollWheel, delta < 0 ? 1 : 0, lParam);
  // The synthetic move at the last client point updates hover after the content under the cursor
  // has scrolled.
  SendMessageW(window_, WM_MOUSEMOVE, 0, MAKELPARAM(lastMouse_.x, lastMouse_.y));
}

void CPaintManager::OnMouseHover(POINT pt) {
  // The system ends tracking after delivering a hover, so the flag is cleared and the next move
  // re-arms it.
  mouseTracking_ = false;
  CControl* control = FindControl(pt);
  if (!control || control->GetManager() != this) return;
  SendEvent(control, kEventMouseHover);
  // The tooltip is shown only when it is not already showing for this control and the control has
  // tooltip text.
  if (control != toolTip_.Control() && !control->GetToolTip().empty()) toolTip_.Show(window_, GetInstance(), control);
}

void CPaintManager::OnMouseLeave() {
  toolTip_.Hide(window_);
  if (mouseTracking_) {
    POINT pt = {-1, -1};
    POINT cursor = {};
    RECT client = {};
    GetCursorPos(&cursor);
    ScreenToClient(window_, &cursor);
    GetClientRect(window_, &client);
    // The real cursor point is used only when the cursor is still inside the active, non-minimized
    // window. Otherwise (-1,-1) hits no control, so hover is cleared with a leave event.
    if (GetActiveWindow() == window_ && !IsIconic(window_) && PtInRect(&client, cursor)) pt = cursor;
    // Sent while tracking is still on, so the move does not start tracking again.
    SendMessageW(window_, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
  }
  mouseTracking_ = false;
  toolTip_.Forget();
}

// Tab along the listed tab stops.
bool CPaintManager::TabTravel(bool forward) {
  // The method always returns true, so Tab is consumed even when no next stop exists. Reached is
  // called only after focus has actually moved.
  CControl* next = focusTravel_.NextListed(focus_, forward, this, root_);
  if (!next) return true;
  SetFocus(next);
  focusTravel_.Reached();
  return true;
}

// Whether the control and every ancestor are shown and enabled: a shortcut reaches nothing else.
static bool reachable(const CControl* control) {
  for (const CControl* c = control; c; c = c->GetParent())
    if (!c->IsVisible() || !c->IsEnabled()) return false;
  return true;
}

// This is the match callback for FindControl. data points to an upper-cased character, and the
// control's shortcut is upper-cased too, so Alt+a and Alt+A both match.
static CControl* shortcut_proc(CControl* control, void* data) {
  const wchar_t ch = *static_cast<wchar_t*>(data);
  const wchar_t shortcut = control->GetShortcut();
  if (shortcut == 0 || static_cast<wchar_t>(towupper(shortcut)) != ch) return nullptr;
  return reachable(control) ? control : nullptr;
}

// When no shortcut matches it returns false, so the WM_SYSCHAR is still dispatched normally.
bool CPaintManager::OnSysChar(wchar_t ch) {
  if (!root_) return false;
  wchar_t upper = static_cast<wchar_t>(towupper(ch));
  CControl* control =
      root_->FindControl(shortcut_proc, &upper, kFindVisible | kFindEnabled | kFindMeFirst | kFindTopFirst);
  if (!control) return false;
  control->SetFocus();
  control->Activate();
  return true;
}

bool CPaintManager::FilterBeforeDispatch(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // Pre-filters are copied for the same reason as in HandleWindowMessage, and they run before the
  // message is dispatched.
  const std::vector<IMessageFilter*> filters = preFilters_;
  for (IMessageFilter* f : filters) {
    bool handled = false;
    const LRESULT r = f->MessageHandler(msg, wParam, lParam, handled);
    if (handled) {
      result = r;
      return true;
    }
  }
  switch (msg) {
    case WM_KEYDOWN: {
      if (wParam != VK_TAB) return false;
      // A focused WebView, or a RichEdit whose WantTab interface is non-null, keeps the Tab key
      // for itself instead of moving focus.
      if (focus_ && focus_->IsVisible() && focus_->IsEnabled()) {
        const std::wstring cls = focus_->GetClass();
        if (cls.find(L"WebView") != std::wstring::npos) return false;
        if (cls.find(L"RichEdit") != std::wstring::npos && focus_->GetInterfaceByName(L"WantTab")) return false;
      }
      // Shift up, with GetKeyState non-negative, means forward. Without listed tab stops, travel
      // falls back to FocusNextTabStop.
      const bool forward = GetKeyState(VK_SHIFT) >= 0;
      if (!focusTravel_.HasTabStops()) return FocusNextTabStop(forward);
      return TabTravel(forward);
    }
    case WM_SYSKEYDOWN:
      // The system key goes to the focused control, but the message is still dispatched, so system
      // handling such as menus proceeds.
      SendEvent(focus_, kEventSysKey, wParam, lParam, static_cast<wchar_t>(wParam));
      return false;
    case WM_SYSCHAR:
      return OnSysChar(static_cast<wchar_t>(wParam));
    default:
      return false;
  }
}

}  // namespace VelUI
