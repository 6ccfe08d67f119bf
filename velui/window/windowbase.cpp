// windowbase.cpp - CWindowBase: class registration, the window procedure, showing, centring,
// the modal loop.
#include "windowbase.h"

#include <algorithm>

#include "paintmanager.h"

namespace VelUI {

namespace {

// Superclassed and subclassed windows keep their user data: the object hangs on this property.
constexpr wchar_t kObjectProperty[] = L"WndX";

// Gives the instance from CPaintManager, or the executable's own handle when that is null;
// classes, superclasses and icon resources are all looked up on it.
HINSTANCE module_instance() {
  const HINSTANCE instance = CPaintManager::GetInstance();
  return instance ? instance : GetModuleHandleW(nullptr);
}

// Width (or height) of the part of a the two rectangles share; 0 when apart.
LONG overlap(LONG a1, LONG a2, LONG b1, LONG b2) { return std::max(0L, std::min(a2, b2) - std::max(a1, b1)); }

}  // namespace

// Detaches the window from this object so later messages fall through to DefWindowProcW, or to the
// previous procedure when subclassed.
CWindowBase::~CWindowBase() {
  // A window that outlives its object must not reach it any more.
  if (hwnd_ && IsWindow(hwnd_)) {
    if (subclassed_)
      Unsubclass();
    else
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  }
}

bool CWindowBase::RegisterWindowClass() {
  WNDCLASSW wc = {};
  wc.style = GetClassStyle();
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = module_instance();
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = GetWindowClassName();
  // A class left registered by an earlier Create counts as success, so every Create can register
  // again.
  return RegisterClassW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool CWindowBase::RegisterSuperclass() {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  // Looks among the system classes first, then among this module's own classes.
  if (!GetClassInfoExW(nullptr, GetSuperClassName(), &wc) &&
      !GetClassInfoExW(module_instance(), GetSuperClassName(), &wc))
    return false;
  // The base class's procedure becomes the default of HandleMessage, so unhandled messages still
  // get the control's own behaviour.
  oldProc_ = wc.lpfnWndProc;
  wc.lpfnWndProc = ControlProc;
  wc.hInstance = module_instance();
  wc.lpszClassName = GetWindowClassName();
  return RegisterClassExW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CWindowBase::Create(HWND parent, const std::wstring& name, DWORD style, DWORD exStyle, int x, int y, int cx,
                         int cy, HMENU menu) {
  const wchar_t* super = GetSuperClassName();
  // An empty or null superclass name means a plain class with DefWindowProcW as the fallback
  // procedure.
  const bool registered = (super && *super) ? RegisterSuperclass() : RegisterWindowClass();
  if (!registered) return nullptr;
  // Passing this as the creation parameter is what lets WM_NCCREATE find the object.
  hwnd_ = CreateWindowExW(exStyle, GetWindowClassName(), name.c_str(), style, x, y, cx, cy, parent, menu,
                          module_instance(), this);
  return hwnd_;
}

HWND CWindowBase::Subclass(HWND window) {
  if (!window || !IsWindow(window)) return nullptr;
  // The property is set before the procedure is swapped, so ControlProc finds the object on its
  // first message.
  SetPropW(window, kObjectProperty, this);
  oldProc_ =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlProc)));
  // SetWindowLongPtrW returns 0 on failure; the property and oldProc_ are put back so nothing
  // points at this object.
  if (!oldProc_) {
    RemovePropW(window, kObjectProperty);
    oldProc_ = DefWindowProcW;
    return nullptr;
  }
  subclassed_ = true;
  hwnd_ = window;
  return hwnd_;
}

void CWindowBase::Unsubclass() {
  if (!subclassed_ || !hwnd_) return;
  // For a window that is already gone, only the fields are reset.
  if (IsWindow(hwnd_)) {
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc_));
    RemovePropW(hwnd_, kObjectProperty);
  }
  oldProc_ = DefWindowProcW;
  subclassed_ = false;
  hwnd_ = nullptr;
}

LRESULT CWindowBase::FinalMessage(CWindowBase* self, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The previous procedure sees WM_NCDESTROY first; HandleMessage is never called for it.
  const LRESULT result = CallWindowProcW(self->oldProc_, hwnd, msg, wParam, lParam);
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  RemovePropW(hwnd, kObjectProperty);
  if (self->subclassed_) self->Unsubclass();
  self->hwnd_ = nullptr;
  // Called last: after it nothing touches self, so OnFinalMessage may free the object.
  self->OnFinalMessage(hwnd);
  return result;
}

LRESULT CALLBACK CWindowBase::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CWindowBase* self = nullptr;
  // Messages before WM_NCCREATE, or after the user data is cleared, find no object and go to
  // DefWindowProcW.
  if (msg == WM_NCCREATE) {
    self = static_cast<CWindowBase*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<CWindowBase*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && msg == WM_NCDESTROY) return FinalMessage(self, hwnd, msg, wParam, lParam);
  }
  return self ? self->HandleMessage(msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Used both by superclassed windows and by Subclass; the object is found through the window
// property, not the user data.
LRESULT CALLBACK CWindowBase::ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CWindowBase* self = nullptr;
  if (msg == WM_NCCREATE) {
    self = static_cast<CWindowBase*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetPropW(hwnd, kObjectProperty, self);
  } else {
    self = static_cast<CWindowBase*>(GetPropW(hwnd, kObjectProperty));
    if (self && msg == WM_NCDESTROY) return FinalMessage(self, hwnd, msg, wParam, lParam);
  }
  return self ? self->HandleMessage(msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CWindowBase::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcW(oldProc_, hwnd_, msg, wParam, lParam);
}

void CWindowBase::OnFinalMessage(HWND) {}

void CWindowBase::ShowWindow(bool show, bool takeFocus) {
  if (!hwnd_) return;
  ::ShowWindow(hwnd_, show ? (takeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

UINT CWindowBase::ShowModal() {
  if (!hwnd_) return 0;
  const HWND window = hwnd_;
  const HWND owner = GetWindow(window, GW_OWNER);
  // The owner is disabled only after the window is shown.
  ShowWindow(true, true);
  if (owner) EnableWindow(owner, FALSE);
  modal_ = true;
  // Read from the queue, not from this object: OnFinalMessage may delete it.
  UINT result = 0;
  MSG msg;
  // The loop tests the saved handle, because hwnd_ is cleared in FinalMessage and the object may
  // be gone.
  while (IsWindow(window)) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      // GetMessageW returned 0 on WM_QUIT; posting it again lets the outer message loop end too. A
      // return of -1 just ends this loop.
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // Close posts WM_CLOSE with the result in wParam, so it is caught here before dispatch.
    if (msg.message == WM_CLOSE && msg.hwnd == window) result = static_cast<UINT>(msg.wParam);
    if (CPaintManager::FilterMessage(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (owner) {
    EnableWindow(owner, TRUE);
    ::SetFocus(owner);
  }
  return result;
}

void CWindowBase::Close(UINT result) {
  if (!hwnd_) return;
  // The owner is enabled again before WM_CLOSE is handled; ShowModal does the same once its loop
  // ends.
  if (modal_) {
    const HWND owner = GetWindow(hwnd_, GW_OWNER);
    if (owner) {
      EnableWindow(owner, TRUE);
      ::SetFocus(owner);
    }
    modal_ = false;
  }
  PostMessageW(hwnd_, WM_CLOSE, result, 0);
}

void CWindowBase::CenterWindow() {
  if (!hwnd_) return;
  RECT window = {};
  GetWindowRect(hwnd_, &window);
  const LONG width = window.right - window.left, height = window.bottom - window.top;
  const HWND owner = GetWindow(hwnd_, GW_OWNER);
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromWindow(owner ? owner : hwnd_, MONITOR_DEFAULTTONEAREST), &info);
  const RECT work = info.rcWork;
  RECT centre = work;
  // A minimised owner is ignored and the window centres on the work area.
  if (owner && !IsIconic(owner)) {
    RECT ownerRect = {};
    GetWindowRect(owner, &ownerRect);
    // An owner that hardly shows on the work area is no place to centre on.
    if (overlap(ownerRect.left, ownerRect.right, work.left, work.right) >= 10 &&
        overlap(ownerRect.top, ownerRect.bottom, work.top, work.bottom) >= 10)
      centre = ownerRect;
  }
  // Example: centring on an owner spanning -500 to 300 gives a centre of -100; a width of 800
  // makes x -500, which is then clamped to work.left.
  LONG x = (centre.left + centre.right) / 2 - width / 2;
  LONG y = (centre.top + centre.bottom) / 2 - height / 2;
  // Left and top edges win: a window wider or taller than the work area is pinned to work.left or
  // work.top.
  if (x < work.left)
    x = work.left;
  else if (x + width > work.right)
    x = work.right - width;
  if (y < work.top)
    y = work.top;
  else if (y + height > work.bottom)
    y = work.bottom - height;
  SetWindowPos(hwnd_, nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowBase::SetIcon(UINT resourceId) {
  if (!hwnd_) return;
  // Rounds up to a multiple of 16: 32 stays 32 and 40 becomes 48.
  const int cx = (GetSystemMetrics(SM_CXICON) + 15) / 16 * 16;
  const int cy = (GetSystemMetrics(SM_CYICON) + 15) / 16 * 16;
  auto load = [&] {
    return static_cast<HICON>(LoadImageW(module_instance(), MAKEINTRESOURCEW(resourceId), IMAGE_ICON, cx, cy, 0));
  };
  // Two separate loads, so each UniqueIcon owns its own handle.
  UniqueIcon big(load()), small(load());
  if (big) SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
  if (small) SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
  // The window keeps using the icons; the ones it used before may go now.
  if (big) bigIcon_ = std::move(big);
  // A failed load keeps the icon set before.
  if (small) smallIcon_ = std::move(small);
}

}  // namespace VelUI
