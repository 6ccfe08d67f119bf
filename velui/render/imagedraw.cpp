// imagedraw.cpp - the low-level image drawing: AlphaBlend or BitBlt/StretchBlt, nine parts, tiles.
#include "imagedraw.h"

#include <algorithm>

#include "clipscope.h"
#include "velhandle.h"

namespace VelUI {

namespace {

// The bitmap selected into a memory DC for the length of one draw.
class SelectedBitmap {
 public:
  SelectedBitmap(HDC dc, HBITMAP bitmap) : dc_(CreateCompatibleDC(dc)) {
    if (dc_) old_ = SelectObject(dc_.get(), bitmap);
  }
  ~SelectedBitmap() {
    if (dc_ && old_) SelectObject(dc_.get(), old_);
  }
  SelectedBitmap(const SelectedBitmap&) = delete;
  SelectedBitmap& operator=(const SelectedBitmap&) = delete;
  HDC get() const { return dc_.get(); }
  explicit operator bool() const { return dc_ && old_; }

 private:
  UniqueMemoryDC dc_;
  HGDIOBJ old_ = nullptr;
};

struct Blitter {
  HDC dc;
  HDC src;
  bool blend;
  BLENDFUNCTION func;
  const DibPixels* source;
  const DibPixels* target;
};

}  // namespace

static int width_of(const RECT& r) { return r.right - r.left; }
static int height_of(const RECT& r) { return r.bottom - r.top; }

// One part: source rectangle onto destination rectangle, stretched when the sizes differ.
static void blit(const Blitter& b, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) {
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  // Per-pixel alpha without fade or stretch (a skin's usual image) blends on the pixels themselves.
  const bool plainBlend = b.blend && b.func.SourceConstantAlpha == 255 && dw == sw && dh == sh;
  if (plainBlend && BlendDibPixels(b.dc, *b.target, dx, dy, dw, dh, *b.source, sx, sy)) return;
  if (b.blend)
    AlphaBlend(b.dc, dx, dy, dw, dh, b.src, sx, sy, sw, sh, b.func);
  else if (dw == sw && dh == sh)
    BitBlt(b.dc, dx, dy, dw, dh, b.src, sx, sy, SRCCOPY);
  else
    StretchBlt(b.dc, dx, dy, dw, dh, b.src, sx, sy, sw, sh, SRCCOPY);
}

// The centre: stretched, or repeated at the source's size along the tiled axes (the last tile cut).
static void draw_centre(const Blitter& b, const RECT& d, const RECT& s, bool xtiled, bool ytiled) {
  const int sw = width_of(s), sh = height_of(s);
  if (sw <= 0 || sh <= 0 || width_of(d) <= 0 || height_of(d) <= 0) return;
  if (!xtiled && !ytiled) return blit(b, d.left, d.top, width_of(d), height_of(d), s.left, s.top, sw, sh);
  const int stepX = xtiled ? sw : width_of(d);
  const int stepY = ytiled ? sh : height_of(d);
  for (int y = d.top; y < d.bottom; y += stepY) {
    const int dh = std::min(stepY, static_cast<int>(d.bottom - y));
    const int srcH = ytiled ? dh : sh;
    for (int x = d.left; x < d.right; x += stepX) {
      const int dw = std::min(stepX, static_cast<int>(d.right - x));
      blit(b, x, y, dw, dh, s.left, s.top, xtiled ? dw : sw, srcH);
    }
  }
}

static void draw_nine(const Blitter& b, const RECT& d, const RECT& s, const ImageDrawOptions& o) {
  const RECT& c = o.corner;
  // Inner edges of destination and source.
  const int dl = d.left + c.left, dt = d.top + c.top, dr = d.right - c.right, db = d.bottom - c.bottom;
  const int sl = s.left + c.left, st = s.top + c.top, sr = s.right - c.right, sb = s.bottom - c.bottom;
  if (!o.hole) draw_centre(b, RECT{dl, dt, dr, db}, RECT{sl, st, sr, sb}, o.xtiled, o.ytiled);
  // Corners at their size.
  blit(b, d.left, d.top, c.left, c.top, s.left, s.top, c.left, c.top);
  blit(b, dr, d.top, c.right, c.top, sr, s.top, c.right, c.top);
  blit(b, d.left, db, c.left, c.bottom, s.left, sb, c.left, c.bottom);
  blit(b, dr, db, c.right, c.bottom, sr, sb, c.right, c.bottom);
  // Edges stretched along their length.
  blit(b, dl, d.top, dr - dl, c.top, sl, s.top, sr - sl, c.top);
  blit(b, dl, db, dr - dl, c.bottom, sl, sb, sr - sl, c.bottom);
  blit(b, d.left, dt, c.left, db - dt, s.left, st, c.left, sb - st);
  blit(b, dr, dt, c.right, db - dt, sr, st, c.right, sb - st);
}

bool DrawImage(HDC dc, HBITMAP bitmap, const RECT& dest, const RECT& paint, const RECT& source,
               const ImageDrawOptions& options) {
  RECT visible;
  if (!dc || !bitmap || !IntersectRect(&visible, &dest, &paint)) return false;
  SelectedBitmap src(dc, bitmap);
  if (!src) return false;
  const ClipScope clip(dc, paint);
  Blitter b{dc, src.get(), options.alpha || options.fade < 255, {AC_SRC_OVER, 0, options.fade, 0},
            &options.sourcePixels, &options.targetPixels};
  if (options.alpha) b.func.AlphaFormat = AC_SRC_ALPHA;
  if (!b.blend) SetStretchBltMode(dc, COLORONCOLOR);
  const RECT& c = options.corner;
  if (c.left == 0 && c.top == 0 && c.right == 0 && c.bottom == 0)
    draw_centre(b, dest, source, false, false);
  else
    draw_nine(b, dest, source, options);
  return true;
}

}  // namespace VelUI
