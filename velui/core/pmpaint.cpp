// pmpaint.cpp - the paint manager's layout pass and painting: an off-screen 32-bit DIB, put on
// screen with UpdateLayeredWindow (layered) or by copying the dirty area.
#include <algorithm>

#include "paintmanager.h"
#include "prefault.h"

namespace VelUI {

namespace {

// FindControl callback that collects every visited control still waiting for layout.
CControl* collect_update(CControl* control, void* data) {
  if (control->IsUpdateNeeded()) static_cast<std::vector<CControl*>*>(data)->push_back(control);
  return nullptr;
}

// The paint session: BeginPaint/EndPaint, or for a layered window the update rectangle, validated
// at once (as BeginPaint does), so that what the paint itself invalidates is painted next time.
class PaintSession {
 public:
  // For a layered window there is no DC and dc() stays null. The area is the pending update
  // rectangle, or empty when there is none.
  PaintSession(HWND window, bool layered) : window_(window), layered_(layered) {
    if (layered) {
      if (!GetUpdateRect(window, &area_, FALSE)) SetRectEmpty(&area_);
      // The whole window is validated, as BeginPaint does, so that only what is invalidated after
      // this point comes back as a new paint.
      ValidateRect(window, nullptr);
    } else {
      dc_ = BeginPaint(window, &ps_);
      area_ = ps_.rcPaint;
    }
  }
  // EndPaint pairs with BeginPaint, so it is called only on the non-layered path.
  ~PaintSession() {
    if (!layered_) EndPaint(window_, &ps_);
  }
  PaintSession(const PaintSession&) = delete;
  PaintSession& operator=(const PaintSession&) = delete;
  HDC dc() const { return dc_; }
  RECT& area() { return area_; }

 private:
  HWND window_;
  bool layered_;
  PAINTSTRUCT ps_ = {};
  HDC dc_ = nullptr;
  RECT area_ = {};
};

}  // namespace

// Clamps the rectangle into non-negative, non-inverted form: {-5, -5, 10, 3} becomes {0, 0, 10,
// 3}. Every rectangle is also added to layeredUpdate_, because a layered repaint takes its area
// from there and not from BeginPaint.
void CPaintManager::Invalidate(RECT rc) {
  rc.left = std::max(rc.left, 0L);
  rc.top = std::max(rc.top, 0L);
  rc.right = std::max(rc.right, rc.left);
  rc.bottom = std::max(rc.bottom, rc.top);
  UnionRect(&layeredUpdate_, &layeredUpdate_, &rc);
  if (window_) InvalidateRect(window_, &rc, FALSE);
}

// Invalidates the whole client area; with no window the rectangle is empty.
void CPaintManager::Invalidate() {
  RECT client = {};
  if (window_) GetClientRect(window_, &client);
  Invalidate(client);
}

// The extended style is written only when it changes, and the whole window is then repainted.
void CPaintManager::SetLayered(bool layered) {
  layered_ = layered;
  images_.SetLayered(layered);
  if (!window_) return;
  const LONG_PTR style = GetWindowLongPtrW(window_, GWL_EXSTYLE);
  const LONG_PTR wanted = layered ? (style | WS_EX_LAYERED) : (style & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
  if (wanted != style) SetWindowLongPtrW(window_, GWL_EXSTYLE, wanted);
  Invalidate();
}

// When layered_ is set, the value is only stored, and PresentLayered uses it as the constant
// alpha. Otherwise the system's layered alpha applies: below 255 it turns on WS_EX_LAYERED, and
// 255 turns it off again.
void CPaintManager::SetOpacity(BYTE opacity) {
  layeredOpacity_ = opacity;
  if (!window_ || layered_) return;
  const LONG_PTR style = GetWindowLongPtrW(window_, GWL_EXSTYLE);
  if (opacity < 255) {
    SetWindowLongPtrW(window_, GWL_EXSTYLE, style | WS_EX_LAYERED);
    SetLayeredWindowAttributes(window_, 0, opacity, LWA_ALPHA);
  } else if (style & WS_EX_LAYERED) {
    SetWindowLongPtrW(window_, GWL_EXSTYLE, style & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
  }
}

// The image painter is detached first. The original bitmap is selected back before the DIB is
// freed, since GDI cannot delete a bitmap still selected into a DC. Calling this when nothing was
// made is harmless.
void CPaintManager::DropOffscreen() {
  images_.SetPaintTarget(nullptr, DibPixels());
  if (offscreenDc_ && offscreenOld_) SelectObject(offscreenDc_.get(), offscreenOld_);
  offscreenOld_ = nullptr;
  offscreenBitmap_.reset();
  offscreenDc_.reset();
  offscreenBits_ = nullptr;
  offscreenSize_ = {};
}

// The bitmap is reused while the client size is unchanged. A 300×200 client gets a 32-bit DIB of
// 240000 bytes. The negative height makes it top-down, so row y starts at bits + y * width, as
// clear_area and fix_gdi_alpha assume. A zero or negative size, or any GDI failure, leaves no
// bitmap and returns false.
bool CPaintManager::EnsureOffscreen(const RECT& client) {
  const SIZE size = {client.right - client.left, client.bottom - client.top};
  if (offscreenDc_ && size.cx == offscreenSize_.cx && size.cy == offscreenSize_.cy) return true;
  DropOffscreen();
  if (size.cx <= 0 || size.cy <= 0) return false;
  BITMAPINFO bi = {};
  bi.bmiHeader = {sizeof bi.bmiHeader, size.cx, -size.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  offscreenDc_.reset(CreateCompatibleDC(paintDc_));
  offscreenBitmap_.reset(CreateDIBSection(paintDc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!offscreenDc_ || !offscreenBitmap_ || !bits) {
    DropOffscreen();
    return false;
  }
  PrefaultPixels(bits, static_cast<SIZE_T>(size.cx) * size.cy * 4);
  offscreenOld_ = SelectObject(offscreenDc_.get(), offscreenBitmap_.get());
  offscreenBits_ = static_cast<uint32_t*>(bits);
  images_.SetPaintTarget(offscreenDc_.get(), DibPixels{static_cast<HBITMAP>(offscreenBitmap_.get()), offscreenBits_,
                                                       size.cx, size.cy});
  offscreenSize_ = size;
  return true;
}

// The flag is cleared before layout, so a layout that asks for another pass sets it again and
// OnPaint then invalidates. An empty or minimised client skips layout, but the flag stays cleared.
// If the root itself is stale, the whole tree is laid out and fullLayout is set; otherwise only
// stale visible controls are placed again at their current rectangles. The caller must make sure
// root_ is not null.
void CPaintManager::LayoutIfNeeded(const RECT& client, bool& fullLayout) {
  fullLayout = false;
  if (!updateNeeded_) return;
  updateNeeded_ = false;
  if (IsRectEmpty(&client) || IsIconic(window_)) return;
  if (root_->IsUpdateNeeded()) {
    // The off-screen bitmap is kept: EnsureOffscreen makes a new one when the size changed.
    root_->SetPos(client, true);
    fullLayout = true;
    return;
  }
  std::vector<CControl*> stale;
  root_->FindControl(collect_update, &stale, kFindVisible | kFindMeFirst | kFindUpdateTest);
  for (CControl* c : stale) c->SetPos(c->GetPos(), true);
}

// GDI text and lines leave alpha 0 in a 32-bit bitmap: such coloured pixels are opaque.
static void fix_gdi_alpha(uint32_t* bits, SIZE size, const RECT& area) {
  // Both loops are clamped to the bitmap, so an area partly outside it is safe.
  for (LONG y = std::max(area.top, 0L); y < std::min(area.bottom, size.cy); ++y) {
    uint32_t* row = bits + static_cast<size_t>(y) * size.cx;
    for (LONG x = std::max(area.left, 0L); x < std::min(area.right, size.cx); ++x)
      if ((row[x] & 0xFF000000u) == 0 && row[x] != 0) row[x] |= 0xFF000000u;
  }
}

// Sets the dirty area to transparent black, so the paint starts from alpha 0 and fix_gdi_alpha can
// tell GDI-drawn pixels from untouched ones.
static void clear_area(uint32_t* bits, SIZE size, const RECT& area) {
  for (LONG y = std::max(area.top, 0L); y < std::min(area.bottom, size.cy); ++y) {
    const LONG left = std::max(area.left, 0L), right = std::min(area.right, size.cx);
    if (right > left) std::fill_n(bits + static_cast<size_t>(y) * size.cx + left, right - left, 0u);
  }
}

// Pushes the whole bitmap at the window's screen origin on every call; the dirty area is not used.
// layeredOpacity_ scales the per-pixel alpha.
void CPaintManager::PresentLayered(const RECT& client, const RECT&) {
  RECT window = {};
  GetWindowRect(window_, &window);
  POINT dest = {window.left, window.top};
  SIZE size = {client.right - client.left, client.bottom - client.top};
  POINT source = {0, 0};
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, layeredOpacity_, AC_SRC_ALPHA};
  UpdateLayeredWindow(window_, nullptr, &dest, &size, offscreenDc_.get(), &source, 0, &blend, ULW_ALPHA);
}

void CPaintManager::OnPaint() {
  RECT client = {};
  GetClientRect(window_, &client);
  PaintSession session(window_, layered_);
  // With no root, only the non-layered path fills the window black; a layered session has no DC,
  // so nothing is drawn.
  if (!root_) {
    if (session.dc()) FillRect(session.dc(), &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    return;
  }
  if (!layered_ && IsRectEmpty(&session.area())) return;
  painting_ = true;
  // A tab move deferred while layout was pending is retried here.
  if (focusNeeded_) FocusNextTabStop(true);
  bool fullLayout = false;
  LayoutIfNeeded(client, fullLayout);
  // The first full layout sends windowinit. A layered window then skips painting this pass and
  // asks for a new full repaint.
  if (fullLayout && firstLayout_) {
    firstLayout_ = false;
    SendNotification(root_, L"windowinit");
    if (layered_) {
      painting_ = false;
      Invalidate();
      return;
    }
  }
  RECT area = session.area();
  if (layered_) {
    const LONG_PTR style = GetWindowLongPtrW(window_, GWL_EXSTYLE);
    if (!(style & WS_EX_LAYERED)) SetWindowLongPtrW(window_, GWL_EXSTYLE, style | WS_EX_LAYERED);
    // Adds the areas Invalidate collected since the last paint, clipped to the client, and then
    // resets the collection.
    UnionRect(&area, &area, &layeredUpdate_);
    IntersectRect(&area, &area, &client);
    SetRectEmpty(&layeredUpdate_);
  }
  if (!IsRectEmpty(&area) && EnsureOffscreen(client)) {
    const HDC mem = offscreenDc_.get();
    const int saved = SaveDC(mem);
    clear_area(offscreenBits_, offscreenSize_, area);
    root_->Paint(mem, area, nullptr);
    // Iterates over a copy, because painting may change postPaint_.
    for (CControl* c : std::vector<CControl*>(postPaint_)) c->Paint(mem, area, nullptr);
    RestoreDC(mem, saved);
    // GDI may batch drawing calls; the flush makes sure they have reached the DIB before its
    // pixels are read directly.
    GdiFlush();
    if (layered_) {
      fix_gdi_alpha(offscreenBits_, offscreenSize_, area);
      PresentLayered(client, area);
    } else {
      BitBlt(session.dc(), area.left, area.top, area.right - area.left, area.bottom - area.top, mem, area.left,
             area.top, SRCCOPY);
      if (showDirty_) FrameRect(session.dc(), &area, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    }
  } else if (!IsRectEmpty(&area)) {
    // Without an off-screen bitmap the area is invalidated again, so painting is retried later.
    Invalidate();
  }
  painting_ = false;
  // Images the frame drew from their files are loaded once it is on the screen.
  if (images_.HasStreamed()) PostMessageW(window_, kMsgLoadImages, 0, 0);
  // A layout requested during this paint gets another paint.
  if (updateNeeded_) InvalidateRect(window_, nullptr, FALSE);
  // Sent async, so handlers run after the paint has finished rather than inside it.
  if (fullLayout) SendNotification(root_, L"windowsize", 0, 0, true);
}

}  // namespace VelUI
