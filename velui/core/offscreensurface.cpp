// offscreensurface.cpp - COffscreenSurface: the DIB section painting goes to before the screen.
#include "offscreensurface.h"

#include "prefault.h"

namespace VelUI {

void COffscreenSurface::Drop() {
  // The DC's first bitmap is selected back before the DIB is released, so the DIB is not still
  // selected when it goes.
  if (dc_ && old_) SelectObject(dc_.get(), old_);
  old_ = nullptr;
  bitmap_.reset();
  dc_.reset();
  bits_ = nullptr;
  size_ = {};
}

bool COffscreenSurface::Make(HDC reference, SIZE size) {
  Drop();
  // A zero or negative size leaves the surface dropped.
  if (size.cx <= 0 || size.cy <= 0) return false;
  BITMAPINFO bi = {};
  // A negative height makes the DIB top-down, with row 0 at the top; each pixel takes 32 bits.
  bi.bmiHeader = {sizeof bi.bmiHeader, size.cx, -size.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  dc_.reset(CreateCompatibleDC(reference));
  bitmap_.reset(CreateDIBSection(reference, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!dc_ || !bitmap_ || !bits) {
    Drop();
    return false;
  }
  // The byte count is computed in SIZE_T so that large sizes cannot overflow int: 1920 x 1080
  // gives 8,294,400 bytes.
  PrefaultPixels(bits, static_cast<SIZE_T>(size.cx) * size.cy * 4);
  // old_ keeps the DC's first bitmap for Drop to restore.
  old_ = SelectObject(dc_.get(), bitmap_.get());
  bits_ = static_cast<uint32_t*>(bits);
  size_ = size;
  return true;
}

}  // namespace VelUI
