// dibblend.cpp - the unscaled alpha blit on the pixels of two DIB sections: under Wine GDI's
// AlphaBlend takes a few nanoseconds a pixel even where the source is opaque, and a window-sized
// background is drawn on every full repaint.
#include "dibblend.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "imagepixels.h"
#include "velhandle.h"

namespace VelUI {

namespace {

// The DC maps logical to device coordinates by a plain offset: no world transform, no scaling
// mapping mode, no mirroring. Then origin receives that offset.
bool plain_mapping(HDC dc, POINT& origin) {
  if (GetMapMode(dc) != MM_TEXT || GetLayout(dc) != 0) return false;
  if (GetGraphicsMode(dc) == GM_ADVANCED) {
    XFORM xf = {};
    if (!GetWorldTransform(dc, &xf) || xf.eM11 != 1.0f || xf.eM22 != 1.0f || xf.eM12 != 0.0f || xf.eM21 != 0.0f)
      return false;
  }
  origin = POINT{0, 0};
  return LPtoDP(dc, &origin, 1) != 0;
}

// The DC's clipping in device coordinates, as rectangles; one rectangle of everything when it has
// none. False when the region cannot be read.
bool clip_rects(HDC dc, const RECT& bounds, std::vector<RECT>& rects) {
  UniqueGdiObject region(CreateRectRgn(0, 0, 0, 0));
  if (!region) return false;
  const HRGN rgn = static_cast<HRGN>(region.get());
  const int kind = GetRandomRgn(dc, rgn, 3);  // the clip and meta regions together
  if (kind < 0) return false;
  if (kind == 0) {
    rects.assign(1, bounds);
    return true;
  }
  const DWORD size = GetRegionData(rgn, 0, nullptr);
  if (size < sizeof(RGNDATAHEADER)) return false;
  std::vector<unsigned char> data(size);
  auto* rd = reinterpret_cast<RGNDATA*>(data.data());
  if (GetRegionData(rgn, size, rd) != size) return false;
  const RECT* r = reinterpret_cast<const RECT*>(rd->Buffer);
  rects.assign(r, r + rd->rdh.nCount);
  return true;
}

}  // namespace

static uint32_t* row_of(const DibPixels& p, int y, int x) {
  return const_cast<uint32_t*>(p.bits) + static_cast<size_t>(y) * static_cast<size_t>(p.width) + x;
}

bool CDibBlender::Open(HDC dc, const DibPixels& target, const RECT& limit) {
  clips_.clear();
  if (!target.Known() || GetCurrentObject(dc, OBJ_BITMAP) != target.bitmap) return false;
  const RECT surface = {0, 0, target.width, target.height};
  std::vector<RECT> clips;
  if (!plain_mapping(dc, origin_) || !clip_rects(dc, surface, clips)) return false;
  RECT bounds = {limit.left + origin_.x, limit.top + origin_.y, limit.right + origin_.x, limit.bottom + origin_.y};
  if (!IntersectRect(&bounds, &bounds, &surface)) return true;  // nothing to draw
  for (const RECT& clip : clips) {
    RECT part;
    if (IntersectRect(&part, &clip, &bounds)) clips_.push_back(part);
  }
  target_ = target;
  GdiFlush();  // drawing still queued on the bitmap lands first
  return true;
}

void CDibBlender::BlendRow(int x, int y, const uint32_t* pixels, int count) const {
  const int dy = y + origin_.y;
  const int left = x + origin_.x, right = left + count;
  for (const RECT& clip : clips_) {
    if (dy < clip.top || dy >= clip.bottom) continue;
    const int from = std::max(left, static_cast<int>(clip.left));
    const int to = std::min(right, static_cast<int>(clip.right));
    if (from < to) BlendPremultipliedRow(row_of(target_, dy, from), pixels + (from - left), static_cast<size_t>(to - from));
  }
}

bool BlendDibPixels(HDC dc, const DibPixels& target, int dx, int dy, int w, int h, const DibPixels& source, int sx,
                    int sy) {
  if (w <= 0 || h <= 0) return true;
  if (!source.Known()) return false;
  // A source rectangle that leaves the source is GDI's to refuse.
  if (sx < 0 || sy < 0 || sx + w > source.width || sy + h > source.height) return false;
  CDibBlender blender;
  if (!blender.Open(dc, target, RECT{dx, dy, dx + w, dy + h})) return false;
  for (int y = 0; y < h; ++y) blender.BlendRow(dx, dy + y, row_of(source, sy + y, sx), w);
  return true;
}

}  // namespace VelUI
