// shadow.cpp - CShadow: the shadow window, its bitmap from the parent's shape, and the parent's
// messages that move, resize, show and hide it.
#include "shadow.h"

#include <algorithm>
#include <vector>

#include "paintmanager.h"
#include "shadowmask.h"
#include "velhandle.h"

namespace VelUI {

namespace {

constexpr wchar_t kShadowClass[] = L"OrvelShadowWnd";
// Property on the parent that holds the CShadow pointer; the static ParentProc reads it on every
// message.
constexpr wchar_t kShadowProperty[] = L"VelShadow";
// The parent's procedure before the shadow's; kept with the window, so that a procedure put on top
// later still reaches it after the shadow has gone.
constexpr wchar_t kNextProcProperty[] = L"VelShadowNext";

// The parent's shape: its window region when it has one, else its whole rectangle.
ShadowShape parent_shape(HWND parent, int width, int height) {
  ShadowShape shape;
  shape.width = width;
  shape.height = height;
  UniqueGdiObject region(CreateRectRgn(0, 0, 0, 0));
  // GetWindowRgn gives coordinates relative to the window's top-left corner, the same frame as the
  // width and height taken from GetWindowRect, so cell (x, y) maps straight onto the bitmap.
  const int kind = region ? GetWindowRgn(parent, static_cast<HRGN>(region.get())) : ERROR;
  // No region to read, or an empty window region: every cell counts as inside, which is the plain
  // rectangle.
  if (kind == ERROR || kind == NULLREGION) {
    shape.inside.assign(static_cast<size_t>(width) * height, 1);
    return shape;
  }
  shape.inside.assign(static_cast<size_t>(width) * height, 0);
  // The region's rectangles, not a test per pixel: under Wine each test is a system call.
  const DWORD bytes = GetRegionData(static_cast<HRGN>(region.get()), 0, nullptr);
  // The first GetRegionData call, with no buffer, returns the byte count needed; a count smaller
  // than the header, or a second call that returns a different count, leaves a shape with no
  // inside cells.
  std::vector<char> buffer(bytes);
  RGNDATA* data = reinterpret_cast<RGNDATA*>(buffer.data());
  if (bytes < sizeof(RGNDATAHEADER) || GetRegionData(static_cast<HRGN>(region.get()), bytes, data) != bytes)
    return shape;
  const RECT* rects = reinterpret_cast<const RECT*>(data->Buffer);
  for (DWORD i = 0; i < data->rdh.nCount; ++i) {
    // Each rectangle is clipped to the bitmap, so parts of the region beyond the window rectangle
    // are dropped; an empty clip skips the row loop.
    const LONG left = std::max<LONG>(rects[i].left, 0), right = std::min<LONG>(rects[i].right, width);
    const LONG top = std::max<LONG>(rects[i].top, 0), bottom = std::min<LONG>(rects[i].bottom, height);
    for (LONG y = top; y < bottom && left < right; ++y)
      std::fill_n(shape.inside.begin() + static_cast<size_t>(y) * width + left, right - left, 1);
  }
  return shape;
}

}  // namespace

CShadow::~CShadow() { Destroy(); }

bool CShadow::RegisterShadowClass() {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kShadowClass;
  // A class left registered by an earlier Create counts as success.
  return RegisterClassW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool CShadow::Create(CPaintManager* manager) {
  if (!manager || !manager->GetPaintWindow() || !manager->GetShadowSettings().show) return false;
  // Destroy first, so a second Create lets go of the previous parent's procedure and shadow window
  // before taking the new one.
  Destroy();
  if (!RegisterShadowClass()) return false;
  manager_ = manager;
  parent_ = manager->GetPaintWindow();
  // The property is set before the procedure swap so that ParentProc finds this object from the
  // first message it sees.
  SetPropW(parent_, kShadowProperty, this);
  const auto previous =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(parent_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ParentProc)));
  if (!previous) {
    Destroy();
    return false;
  }
  SetPropW(parent_, kNextProcProperty, reinterpret_cast<HANDLE>(previous));
  // A parent already on the screen has had its paint.
  parentPainted_ = IsWindowVisible(parent_) != FALSE;
  // Sync(true) draws at once when the parent is already visible and painted; otherwise the shadow
  // waits for a later paint or position message.
  Sync(true);
  return true;
}

bool CShadow::MakeWindow() {
  // Made once and reused; WS_EX_TRANSPARENT lets mouse input pass through it, and passing parent_
  // as owner keeps it above the parent in the z-order.
  if (!window_)
    window_ = CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT, kShadowClass, nullptr, WS_POPUP, 0, 0, 0, 0, parent_,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
  return window_ != nullptr;
}

void CShadow::Hide() {
  if (window_) ShowWindow(window_, SW_HIDE);
}

void CShadow::Detach() {
  if (!parent_) return;
  if (IsWindow(parent_)) {
    RemovePropW(parent_, kShadowProperty);
    // Only a procedure that is still on top may be taken off; otherwise it keeps forwarding.
    const HANDLE next = GetPropW(parent_, kNextProcProperty);
    if (GetWindowLongPtrW(parent_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(ParentProc) && next) {
      SetWindowLongPtrW(parent_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(next));
      RemovePropW(parent_, kNextProcProperty);
    }
  }
  parent_ = nullptr;
}

// Leaves the object as it was when constructed, so Create can run again.
void CShadow::Destroy() {
  Detach();
  if (window_) DestroyWindow(window_);
  window_ = nullptr;
  manager_ = nullptr;
  status_ = 0;
  parentPainted_ = false;
  drawnSize_ = parentSize_ = {};
  pixels_.clear();
}

LRESULT CALLBACK CShadow::ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // With no stored next procedure there is nothing to forward to, so the default procedure
  // answers.
  const auto next = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kNextProcProperty));
  if (!next) return DefWindowProcW(hwnd, msg, wParam, lParam);
  auto* self = static_cast<CShadow*>(GetPropW(hwnd, kShadowProperty));
  // WM_NCDESTROY is the parent's last message: the shadow is torn down and the property removed
  // before forwarding, so nothing reaches this object afterwards.
  if (msg == WM_NCDESTROY) {
    if (self) self->Destroy();
    RemovePropW(hwnd, kNextProcProperty);
    return CallWindowProcW(next, hwnd, msg, wParam, lParam);
  }
  // The parent's own procedure runs first, so the shadow follows the position, size and paint that
  // result from it.
  const LRESULT result = CallWindowProcW(next, hwnd, msg, wParam, lParam);
  if (!self) return result;
  switch (msg) {
    case WM_PAINT:
      // A paint that only laid out (a layered window's first) has put no frame on the screen yet.
      if (!self->parentPainted_ && self->manager_ && self->manager_->GetOffscreenBits()) {
        self->parentPainted_ = true;
        self->Sync(true);
      }
      break;
    case WM_WINDOWPOSCHANGED:
    case WM_ACTIVATE:
    // Any position, activation or size change re-syncs; Sync redraws only when the size differs
    // from the last draw.
    case WM_SIZE: self->Sync(false); break;
    case WM_SHOWWINDOW:
      // A false wParam means the parent is being hidden; showing is left to Sync on the position
      // messages.
      if (!wParam) {
        self->status_ &= ~(kVisible | kParentVisible);
        self->Hide();
      }
      break;
    case WM_DESTROY: self->Hide(); break;
    default: break;
  }
  return result;
}

void CShadow::Sync(bool redraw) {
  if (!parent_) return;
  // The status is rebuilt on each call: kEnabled, then kParentVisible and kVisible as each check
  // passes.
  status_ = kEnabled;
  if (!IsWindowVisible(parent_)) {
    Hide();
    return;
  }
  status_ |= kParentVisible;
  if (IsZoomed(parent_) || IsIconic(parent_)) {
    Hide();
    return;
  }
  // Before the parent's first paint nothing is drawn and the shadow window is not even created.
  if (!parentPainted_ || !MakeWindow()) return;
  status_ |= kVisible;
  RECT rc = {};
  GetWindowRect(parent_, &rc);
  const SIZE size = {rc.right - rc.left, rc.bottom - rc.top};
  // A pure move, such as dragging a 400x300 window, keeps the size, so only Place runs and the
  // last bitmap stays.
  if (redraw || size.cx != parentSize_.cx || size.cy != parentSize_.cy || pixels_.empty()) Draw(rc);
  Place(rc, SWP_SHOWWINDOW);
}

void CShadow::Draw(const RECT& parentRect) {
  const ShadowSettings& settings = manager_->GetShadowSettings();
  const int width = parentRect.right - parentRect.left, height = parentRect.bottom - parentRect.top;
  parentSize_ = {width, height};
  if (width <= 0 || height <= 0) return;
  pixels_ = RenderShadow(parent_shape(parent_, width, height), settings);
  const int radius = ShadowRadius(settings);
  // Example: size 10 and sharpness 5 give radius 10, so a 400x300 parent needs a 420x320 bitmap,
  // matching the pixel count RenderShadow returns.
  drawnSize_ = {width + 2 * radius, height + 2 * radius};

  BITMAPINFO bi = {};
  // The negative height makes the DIB top-down, so pixels_ copies in the same row order
  // RenderShadow lays it out in.
  bi.bmiHeader = {sizeof bi.bmiHeader, drawnSize_.cx, -drawnSize_.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  UniqueScreenDC screen(GetDC(nullptr));
  UniqueMemoryDC memory(CreateCompatibleDC(screen.get()));
  UniqueGdiObject bitmap(CreateDIBSection(screen.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!memory || !bitmap || !bits) return;
  std::copy(pixels_.begin(), pixels_.end(), static_cast<uint32_t*>(bits));
  const HGDIOBJ old = SelectObject(memory.get(), bitmap.get());
  // The bitmap's top-left sits radius pixels up and left of the parent's corner, shifted by the
  // shadow offset.
  POINT at = {parentRect.left + settings.offsetX - radius, parentRect.top + settings.offsetY - radius};
  POINT origin = {0, 0};
  // Constant alpha 255 with AC_SRC_ALPHA blends by each pixel's own premultiplied alpha.
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  UpdateLayeredWindow(window_, screen.get(), &at, &drawnSize_, memory.get(), &origin, 0, &blend, ULW_ALPHA);
  SelectObject(memory.get(), old);
}

void CShadow::Place(const RECT& parentRect, UINT flags) {
  const ShadowSettings& settings = manager_->GetShadowSettings();
  const int radius = ShadowRadius(settings);
  // Same origin as Draw; SWP_NOSIZE keeps the size UpdateLayeredWindow gave the window, and
  // SWP_NOACTIVATE keeps the focus on the parent.
  SetWindowPos(window_, nullptr, parentRect.left + settings.offsetX - radius,
               parentRect.top + settings.offsetY - radius, 0, 0,
               flags | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

}  // namespace VelUI
