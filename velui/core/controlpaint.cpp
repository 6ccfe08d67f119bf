// controlpaint.cpp - CControl's paint layers: background colour and gradients, images, fore
// colour and border, under the rounded clip; the colour, image and border properties.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "attrvalue.h"
#include "clipscope.h"
#include "control.h"
#include "imagecache.h"
#include "paintmanager.h"
#include "velhandle.h"

namespace VelUI {

namespace {

// A bitmap selected into a memory DC compatible with dc.
class MemoryBitmap {
 public:
  // A negative height makes the DIB top-down, so bits() starts at the top row, with one 32-bit
  // pixel per entry. The bitmap is selected only when both the DC and the DIB were created.
  MemoryBitmap(HDC dc, int width, int height) : dc_(CreateCompatibleDC(dc)) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_.reset(CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    bits_ = static_cast<uint32_t*>(bits);
    if (dc_ && bitmap_) old_ = SelectObject(dc_.get(), bitmap_.get());
  }
  // Putting the old bitmap back before the members are destroyed means the DIB is no longer
  // selected when it is deleted.
  ~MemoryBitmap() {
    if (old_) SelectObject(dc_.get(), old_);
  }
  MemoryBitmap(const MemoryBitmap&) = delete;
  MemoryBitmap& operator=(const MemoryBitmap&) = delete;
  // True only when the bitmap was selected and its pixel memory exists; a failed construction
  // reads false.
  explicit operator bool() const { return old_ && bits_; }
  HDC dc() const { return dc_.get(); }
  uint32_t* bits() const { return bits_; }

 private:
  UniqueMemoryDC dc_;
  UniqueGdiObject bitmap_;
  uint32_t* bits_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// Takes an 0xAARRGGBB value to GDI's COLORREF, dropping alpha. For example, 0xFF102030 becomes
// RGB(0x10,0x20,0x30).
COLORREF to_colorref(DWORD argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

// Scales each colour channel by alpha/255, truncating, and puts alpha in the top byte; the input's
// own alpha byte is ignored. For example, 0xFFFF0000 with alpha 128 gives 0x80800000.
uint32_t premultiply(DWORD argb, unsigned alpha) {
  const auto part = [alpha](DWORD c) { return (c & 0xFF) * alpha / 255; };
  return (alpha << 24) | (part(argb >> 16) << 16) | (part(argb >> 8) << 8) | part(argb);
}

// Uses per-pixel source alpha with constant alpha 255, stretching width×height of the source onto
// rc.
bool blend(HDC dc, const RECT& rc, const MemoryBitmap& source, int width, int height) {
  const BLENDFUNCTION func = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  return AlphaBlend(dc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, source.dc(), 0, 0, width, height,
                    func) != FALSE;
}

// Solid fills come from a small tile of the colour, copied when opaque and blended otherwise, one
// block at a time: GDI's own fills leave the bitmap's alpha at 0 (GDI+ text drawn over such a fill
// blends against "transparent"), and a one-pixel source stretched over the area is slow.
constexpr int kFillTile = 128;

// One cached tile of a single premultiplied pixel, refilled only when a different pixel is asked
// for.
class FillTile {
 public:
  // The tile holding the pixel everywhere; UI thread only.
  const MemoryBitmap* For(HDC dc, uint32_t pixel) {
    // Made lazily at the first call. If creation fails, the failed tile is kept and every later
    // call returns null.
    if (!tile_) tile_ = std::make_unique<MemoryBitmap>(dc, kFillTile, kFillTile);
    if (!*tile_) return nullptr;
    if (!filled_ || pixel_ != pixel) {
      GdiFlush();  // the tile may still be the source of a queued drawing call
      std::fill_n(tile_->bits(), kFillTile * kFillTile, pixel);
      pixel_ = pixel;
      filled_ = true;
    }
    return tile_.get();
  }

 private:
  std::unique_ptr<MemoryBitmap> tile_;
  uint32_t pixel_ = 0;
  bool filled_ = false;
};

// A function-local static, so every control shares the one tile.
FillTile& fill_tile() {
  static FillTile tile;
  return tile;
}

// Alpha 0 draws nothing. The rect is covered in 128-pixel blocks, with narrower blocks at the
// right and bottom edges. For example, a 300×100 rect takes blocks 128, 128 and 44 wide in one row
// 100 high.
void fill_argb(HDC dc, const RECT& rc, DWORD argb) {
  if (IsRectEmpty(&rc)) return;
  const unsigned alpha = argb >> 24;
  if (alpha == 0) return;
  const MemoryBitmap* tile = fill_tile().For(dc, premultiply(argb, alpha));
  if (!tile) return;
  for (LONG y = rc.top; y < rc.bottom; y += kFillTile) {
    const int h = static_cast<int>(std::min<LONG>(kFillTile, rc.bottom - y));
    for (LONG x = rc.left; x < rc.right; x += kFillTile) {
      const int w = static_cast<int>(std::min<LONG>(kFillTile, rc.right - x));
      const RECT block = {x, y, x + w, y + h};
      // An opaque tile pixel carries alpha 255, so the copy also leaves the destination's alpha at
      // 255.
      if (alpha == 0xFF)
        BitBlt(dc, x, y, w, h, tile->dc(), 0, 0, SRCCOPY);
      else
        blend(dc, block, *tile, w, h);
    }
  }
}

// Fills only the part of rc inside paint; no overlap draws nothing.
void fill_within(HDC dc, const RECT& rc, const RECT& paint, DWORD argb) {
  RECT part;
  if (IntersectRect(&part, &rc, &paint)) fill_argb(dc, part, argb);
}

// Widens an 8-bit channel to GradientFill's 16 bits by shifting, so 0xFF becomes 0xFF00.
COLOR16 channel16(DWORD argb, int shift) { return static_cast<COLOR16>(((argb >> shift) & 0xFF) << 8); }

// Alpha is always opaque here; fill_gradient applies translucency afterwards.
TRIVERTEX vertex(LONG x, LONG y, DWORD argb) {
  TRIVERTEX v = {};
  v.x = x;
  v.y = y;
  v.Red = channel16(argb, 16);
  v.Green = channel16(argb, 8);
  v.Blue = channel16(argb, 0);
  v.Alpha = 0xFF00;
  return v;
}

// The two vertices are opposite corners. horizontal runs the colours left to right, otherwise top
// to bottom.
bool gradient_into(HDC dc, int left, int top, int right, int bottom, DWORD from, DWORD to, bool horizontal) {
  TRIVERTEX v[2] = {vertex(left, top, from), vertex(right, bottom, to)};
  GRADIENT_RECT g = {0, 1};
  return GradientFill(dc, v, 2, &g, 1, horizontal ? GRADIENT_FILL_RECT_H : GRADIENT_FILL_RECT_V) != FALSE;
}

// A gradient from one ARGB colour to another; translucent ends are drawn into a bitmap of their
// own, premultiplied with the alpha running along the gradient, and blended.
void fill_gradient(HDC dc, const RECT& rc, DWORD from, DWORD to, bool horizontal) {
  if (IsRectEmpty(&rc)) return;
  // When both ends are opaque, the gradient goes straight onto dc with no bitmap.
  if ((from >> 24) == 0xFF && (to >> 24) == 0xFF) {
    gradient_into(dc, rc.left, rc.top, rc.right, rc.bottom, from, to, horizontal);
    return;
  }
  const int width = rc.right - rc.left;
  const int height = rc.bottom - rc.top;
  // If the layer or the gradient into it fails, nothing is drawn.
  MemoryBitmap layer(dc, width, height);
  if (!layer || !gradient_into(layer.dc(), 0, 0, width, height, from, to, horizontal)) return;
  const int a0 = static_cast<int>(from >> 24);
  const int a1 = static_cast<int>(to >> 24);
  // span is the number of steps from the first to the last column (or row), and alpha is
  // interpolated linearly with integer division. For example, width 3 from alpha 0 to 255 gives 0,
  // 127, 255. A span of 0 uses the starting alpha.
  const int span = (horizontal ? width : height) - 1;
  for (int y = 0; y < height; ++y) {
    uint32_t* row = layer.bits() + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      const int at = horizontal ? x : y;
      const int alpha = span > 0 ? a0 + (a1 - a0) * at / span : a0;
      row[x] = premultiply(row[x], static_cast<unsigned>(alpha));
    }
  }
  blend(dc, rc, layer, width, height);
}

// One side of a styled (dashed, dotted) border: a line of the side's width along its middle.
void styled_side(HDC dc, int style, int width, DWORD argb, POINT from, POINT to) {
  // Geometric pen of the side's width with flat caps, so the line ends exactly at from and to.
  LOGBRUSH brush = {BS_SOLID, to_colorref(argb), 0};
  UniqueGdiObject pen(ExtCreatePen(PS_GEOMETRIC | style | PS_ENDCAP_FLAT, width, &brush, 0, nullptr));
  if (!pen) return;
  const HGDIOBJ old = SelectObject(dc, pen.get());
  MoveToEx(dc, from.x, from.y, nullptr);
  LineTo(dc, to.x, to.y);
  SelectObject(dc, old);
}

// The pen is centred on the outline, so the rectangle is inset by width/2 on the left and top and
// by (width-1)/2 on the right and bottom. Width 4 gives insets 2 and 1. The null brush leaves the
// inside unfilled.
void round_border(HDC dc, const RECT& rc, int style, int width, DWORD argb, SIZE round) {
  LOGBRUSH brush = {BS_SOLID, to_colorref(argb), 0};
  UniqueGdiObject pen(ExtCreatePen(PS_GEOMETRIC | style, width, &brush, 0, nullptr));
  if (!pen) return;
  const HGDIOBJ oldPen = SelectObject(dc, pen.get());
  const HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  const int half = width / 2;
  RoundRect(dc, rc.left + half, rc.top + half, rc.right - (width - 1) / 2, rc.bottom - (width - 1) / 2, round.cx,
            round.cy);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
}

// Iterates over a copy, so a listener can change the list while it runs. Empty entries are
// skipped, and the first listener answering false ends the run with false.
template <typename List>
bool run_paint_listeners(const List& listeners, CControl* control, HDC dc) {
  const List copy = listeners;
  for (const auto& listener : copy)
    if (listener && !listener(control, dc)) return false;
  return true;
}

}  // namespace

// Returns false only when this is stop. A control that does not meet paint returns true without
// drawing. paintRect_ keeps the overlap that every layer painter clips to.
bool CControl::Paint(HDC dc, const RECT& paint, CControl* stop) {
  if (stop == this) return false;
  if (!IntersectRect(&paintRect_, &paint, &item_)) return true;
  // A paint listener answering false paints the control itself.
  if (!run_paint_listeners(OnPaintListeners, this, dc)) return true;
  // Post-paint listeners run only after the layers are drawn, and their answers are ignored.
  const bool result = PaintLayers(dc);
  run_paint_listeners(OnPostPaintListeners, this, dc);
  return result;
}

// Layers are drawn bottom to top, each over the last. With a border round, all of them sit under a
// rounded clip that ends when the optional clip is destroyed on return.
bool CControl::PaintLayers(HDC dc) {
  const SIZE round = GetBorderRound();
  std::optional<ClipScope> clip;
  if (round.cx > 0 || round.cy > 0) {
    clip.emplace(dc, item_);
    clip->RoundCorners(item_, round);
  }
  PaintBkColor(dc);
  PaintBkImage(dc);
  PaintStatusImage(dc);
  PaintForeColor(dc);
  PaintForeImage(dc);
  PaintText(dc);
  PaintBorder(dc);
  return true;
}

void CControl::PaintBkColor(HDC dc) {
  // A colour of 0 means no background, and a bkColor2 of 0 means no gradient.
  if (look_.bkColor == 0) return;
  // Fills stay inside the paint rectangle: outside it the pixels were not cleared, and blending
  // a translucent colour there again would darken them with every repaint.
  if (look_.bkColor2 != 0) {
    ClipScope clip(dc, paintRect_);
    // "hor" is compared case-insensitively; any other value gives a vertical gradient.
    const bool horizontal = EqualsIgnoreAsciiCase(look_.gradient, L"hor");
    if (look_.bkColor3 == 0) {
      fill_gradient(dc, item_, look_.bkColor, look_.bkColor2, horizontal);
      return;
    }
    // With three colours the item is split at its vertical middle, whatever the gradient
    // direction. For example, top 0 and bottom 101 give halves 0–50 and 50–101.
    RECT upper = item_;
    upper.bottom = (item_.top + item_.bottom) / 2;
    RECT lower = item_;
    lower.top = upper.bottom;
    fill_gradient(dc, upper, look_.bkColor, look_.bkColor2, horizontal);
    fill_gradient(dc, lower, look_.bkColor2, look_.bkColor3, horizontal);
    return;
  }
  // Without background rounding, the paint rect is filled directly with no clip.
  if (look_.bkColorRound.cx <= 0 && look_.bkColorRound.cy <= 0) {
    fill_argb(dc, paintRect_, look_.bkColor);
    return;
  }
  ClipScope clip(dc, paintRect_);
  clip.RoundCorners(item_, look_.bkColorRound);
  fill_argb(dc, paintRect_, look_.bkColor);
}

void CControl::PaintBkImage(HDC dc) {
  if (!look_.bkImage.empty()) DrawImage(dc, look_.bkImage);
}

void CControl::PaintStatusImage(HDC) {}

void CControl::PaintForeColor(HDC dc) {
  if (look_.foreColor != 0) fill_argb(dc, paintRect_, look_.foreColor);
}

void CControl::PaintForeImage(HDC dc) {
  if (!look_.foreImage.empty()) DrawImage(dc, look_.foreImage);
}

void CControl::PaintText(HDC) {}

void CControl::PaintBorder(HDC dc) {
  // The focus colour is used only while focused and only when it is set; a resulting colour of 0
  // draws no border.
  const DWORD color = (focused_ && look_.focusBorderColor != 0) ? look_.focusBorderColor : look_.borderColor;
  if (color == 0) return;
  // Only the pen style bits are compared; PS_NULL draws nothing.
  const int style = look_.borderStyle & PS_STYLE_MASK;
  if (style == PS_NULL) return;
  const RECT size = GetBorderSize();
  const SIZE round = GetBorderRound();
  const RECT& r = item_;
  // Solid borders without rounding are four filled bands. For item (0,0,100,50) with size 2: top
  // 0–2 and bottom 48–50 across the full width, left 0–2 and right 98–100 between rows 2 and 48.
  if (style == PS_SOLID || style == PS_INSIDEFRAME) {
    if (round.cx <= 0 && round.cy <= 0) {
      // Top and bottom take the corners, so a translucent colour is not blended twice there.
      fill_within(dc, RECT{r.left, r.top, r.right, r.top + size.top}, paintRect_, color);
      fill_within(dc, RECT{r.left, r.bottom - size.bottom, r.right, r.bottom}, paintRect_, color);
      fill_within(dc, RECT{r.left, r.top + size.top, r.left + size.left, r.bottom - size.bottom}, paintRect_, color);
      fill_within(dc, RECT{r.right - size.right, r.top + size.top, r.right, r.bottom - size.bottom}, paintRect_, color);
      return;
    }
  }
  // Styled borders and rounded solid ones are drawn with pens, clipped to the paint rect.
  ClipScope clip(dc, paintRect_);
  if (round.cx > 0 || round.cy > 0) {
    // A rounded border uses only the left size as its pen width, and PS_INSIDEFRAME is drawn as
    // PS_SOLID.
    if (size.left > 0) round_border(dc, item_, style == PS_INSIDEFRAME ? PS_SOLID : style, size.left, color, round);
    return;
  }
  // Each line runs along the middle of its band. Top size 3 at top 0 draws at y=1; bottom size 3
  // at bottom 50 draws at y=48.
  if (size.top > 0)
    styled_side(dc, style, size.top, color, POINT{r.left, r.top + size.top / 2}, POINT{r.right, r.top + size.top / 2});
  if (size.bottom > 0) {
    const int y = r.bottom - (size.bottom + 1) / 2;
    styled_side(dc, style, size.bottom, color, POINT{r.left, y}, POINT{r.right, y});
  }
  if (size.left > 0)
    styled_side(dc, style, size.left, color, POINT{r.left + size.left / 2, r.top},
                POINT{r.left + size.left / 2, r.bottom});
  if (size.right > 0) {
    const int x = r.right - (size.right + 1) / 2;
    styled_side(dc, style, size.right, color, POINT{x, r.top}, POINT{x, r.bottom});
  }
}

void CControl::PaintAfter(HDC) {}

// Returns false without a manager or with an empty description; otherwise the item and paint rects
// go to DrawImageString with the manager's cache.
bool CControl::DrawImage(HDC dc, const std::wstring& description, const std::wstring& modifier) {
  if (!manager_ || description.empty()) return false;
  return DrawImageString(dc, manager_->GetImageCache(), item_, paintRect_, description, modifier);
}

void CControl::SetBkColor(DWORD color) { SetAndInvalidate(look_.bkColor, color); }

void CControl::SetBkColor2(DWORD color) { SetAndInvalidate(look_.bkColor2, color); }

void CControl::SetBkColor3(DWORD color) { SetAndInvalidate(look_.bkColor3, color); }

void CControl::SetForeColor(DWORD color) { SetAndInvalidate(look_.foreColor, color); }

void CControl::SetBkImage(const std::wstring& description) { SetAndInvalidate(look_.bkImage, description); }

void CControl::SetForeImage(const std::wstring& description) { SetAndInvalidate(look_.foreImage, description); }

void CControl::SetBorderColor(DWORD color) { SetAndInvalidate(look_.borderColor, color); }

void CControl::SetFocusBorderColor(DWORD color) { SetAndInvalidate(look_.focusBorderColor, color); }

RECT CControl::GetBorderSize() const { return look_.borderSize; }

// Unchanged sizes return without a repaint. Sizes are stored and returned unscaled.
void CControl::SetBorderSize(RECT sizes) {
  if (EqualRect(&sizes, &look_.borderSize)) return;
  look_.borderSize = sizes;
  Invalidate();
}

void CControl::SetBorderStyle(int style) { SetAndInvalidate(look_.borderStyle, style); }

// The round is stored unscaled and scaled on every read.
SIZE CControl::GetBorderRound() const { return SIZE{Scale(look_.borderRound.cx), Scale(look_.borderRound.cy)}; }

void CControl::SetBorderRound(SIZE round) {
  if (round.cx == look_.borderRound.cx && round.cy == look_.borderRound.cy) return;
  look_.borderRound = round;
  Invalidate();
}

}  // namespace VelUI
