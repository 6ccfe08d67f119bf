// imagedraw_test.cpp - nine-slice, tiling, hole, clipping and blending, read back pixel by pixel.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <functional>

#include "imagedraw.h"
#include "velhandle.h"

using VelUI::ImageDrawOptions;

namespace {

// A 32-bit top-down DIB section and its pixels.
struct Dib {
  // Owns the DIB section; bits points into that section's memory and stays valid only while this
  // handle holds it.
  UniqueGdiObject bitmap;
  // Filled in by make_dib from CreateDIBSection's out-parameter; nothing here frees it, because
  // the memory belongs to the section.
  uint32_t* bits = nullptr;
  int width = 0;
  // Rows are exactly width words apart because 32-bit rows need no padding, and the section is
  // top-down, so y 0 is the top row.
  uint32_t At(int x, int y) const { return bits[y * width + x]; }
};

// Builds a w × h 32-bit top-down section and writes every pixel through the callback, so each test
// states its bitmap as a function of (x, y).
Dib make_dib(int w, int h, const std::function<uint32_t(int, int)>& pixel) {
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  // A negative height makes the section top-down, so At(x, y) uses the same y as the GDI
  // coordinates the tests draw at.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  Dib d;
  void* bits = nullptr;
  d.bitmap.reset(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  d.bits = static_cast<uint32_t*>(bits);
  d.width = w;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) d.bits[y * w + x] = pixel(x, y);
  return d;
}

// An opaque dark grey that no source colour uses, so a probe finding it proves the pixel was left
// untouched.
const uint32_t kBack = 0xFF202020;

// A 30 × 30 source: 10-pixel corners and edges in colours of their own, the centre split in two
// halves (5 px each) so tiling and stretching tell apart.
uint32_t nine_source(int x, int y) {
  // Each coordinate falls into one of three 10-pixel bands; for example x 25 gives col 2 and y 3
  // gives row 0, the top-right corner.
  const int col = x < 10 ? 0 : x < 20 ? 1 : 2;
  const int row = y < 10 ? 0 : y < 20 ? 1 : 2;
  static const uint32_t parts[3][3] = {{0xFFFF0000, 0xFF111111, 0xFF00FF00},
                                       {0xFF333333, 0, 0xFF444444},
                                       {0xFF0000FF, 0xFF222222, 0xFFFFFFFF}};
  // The centre cell is split at x 15, so source x 10..14 is 0xFFAA0000 and x 15..19 is 0xFF00AA00;
  // parts[1][1] is never returned.
  if (row == 1 && col == 1) return x < 15 ? 0xFFAA0000 : 0xFF00AA00;
  return parts[row][col];
}

class ImageDraw : public ::testing::Test {
 protected:
  // Runs before each test and again for each case of HoleTilingAndClipping, which needs a fresh
  // target filled with kBack every time.
  void SetUp() override {
    source_ = make_dib(30, 30, nine_source);
    target_ = make_dib(100, 60, [](int, int) { return kBack; });
    // The previous object is kept so TearDown can select it back, since a bitmap still selected
    // into a DC cannot be deleted.
    old_ = SelectObject(dc_.get(), target_.bitmap.get());
  }
  void TearDown() override { SelectObject(dc_.get(), old_); }
  // The destination is always the whole 100 × 60 target and the source the whole 30 × 30 image;
  // only the paint rectangle varies.
  bool Draw(const ImageDrawOptions& o, RECT paint = {0, 0, 100, 60}) {
    GdiFlush();
    const bool drawn = VelUI::DrawImage(dc_.get(), static_cast<HBITMAP>(source_.bitmap.get()), RECT{0, 0, 100, 60},
                                        paint, RECT{0, 0, 30, 30}, o);
    // GDI may batch drawing, so the flush makes sure the results reach the section's bits before
    // the test reads them through At.
    GdiFlush();
    return drawn;
  }

  UniqueMemoryDC dc_{CreateCompatibleDC(nullptr)};
  Dib source_, target_;
  HGDIOBJ old_ = nullptr;
};

// With 10-pixel margins on all four sides, the corners are copied 1:1 and the edges and centre
// fill the space left between them.
ImageDrawOptions nine(bool alpha) {
  ImageDrawOptions o;
  o.corner = RECT{10, 10, 10, 10};
  o.alpha = alpha;
  return o;
}

struct Probe {
  int x, y;
  uint32_t colour;
};

}  // namespace

// With a 100 × 60 target, the corners cover x 0..9 and 90..99, and y 0..9 and 50..59; the centre
// stretches 10 source pixels to 80, so its first half covers x 10..49 (probe 12) and its second
// half x 50..89 (probe 87).
TEST_F(ImageDraw, NineSliceKeepsCornersAndStretchesEdges) {
  const Probe probes[] = {
      {0, 0, 0xFFFF0000},   {9, 9, 0xFFFF0000},   {99, 0, 0xFF00FF00},  {90, 9, 0xFF00FF00}, {0, 59, 0xFF0000FF},
      {99, 59, 0xFFFFFFFF}, {50, 5, 0xFF111111},  {50, 55, 0xFF222222}, {5, 30, 0xFF333333}, {95, 30, 0xFF444444},
      {12, 30, 0xFFAA0000}, {87, 30, 0xFF00AA00},
  };
  // The source is fully opaque, so the blended path must give the same pixels as the copying path.
  for (bool alpha : {false, true}) {
    ASSERT_TRUE(Draw(nine(alpha)));
    for (const Probe& p : probes)
      EXPECT_EQ(target_.At(p.x, p.y), p.colour) << p.x << "," << p.y << (alpha ? " blended" : " copied");
  }
}

TEST_F(ImageDraw, HoleTilingAndClipping) {
  struct Case {
    const char* what;
    ImageDrawOptions options;
    RECT paint;
    Probe probes[3];
  } cases[] = {
      // Stretched, the centre's first half covers x 10..49; tiled, tiles of 10 px start at 10, 20, ...
      {"stretched", nine(false), {0, 0, 100, 60}, {{27, 30, 0xFFAA0000}, {47, 30, 0xFFAA0000}, {52, 30, 0xFF00AA00}}},
      {"hole", nine(false), {0, 0, 100, 60}, {{50, 30, kBack}, {27, 30, kBack}, {5, 30, 0xFF333333}}},
      {"xtiled", nine(false), {0, 0, 100, 60}, {{27, 30, 0xFF00AA00}, {22, 30, 0xFFAA0000}, {87, 30, 0xFF00AA00}}},
      {"clipped", nine(false), {0, 0, 50, 60}, {{5, 5, 0xFFFF0000}, {95, 5, kBack}, {60, 30, kBack}}},
  };
  // With hole set, the centre is left as kBack while the edges are still drawn, as probe 5,30
  // shows.
  cases[1].options.hole = true;
  // The centre is tiled in 10-pixel tiles from x 10: x 27 lies 7 into the tile at 20, in the green
  // half; x 22 lies 2 in, in the red half; x 87 lies 7 into the tile at 80, in the green half.
  cases[2].options.xtiled = true;
  for (const Case& c : cases) {
    // Replaces both bitmaps and selects the new target; TearDown then selects the saved object
    // back before the next case.
    SetUp();
    ASSERT_TRUE(Draw(c.options, c.paint)) << c.what;
    for (const Probe& p : c.probes) EXPECT_EQ(target_.At(p.x, p.y), p.colour) << c.what << " " << p.x << "," << p.y;
    TearDown();
  }
}

TEST_F(ImageDraw, NothingOutsideThePaintRectangle) {
  // A paint rectangle that misses the destination makes DrawImage return false, and not a single
  // pixel changes.
  EXPECT_FALSE(Draw(nine(false), RECT{200, 200, 300, 300}));
  EXPECT_EQ(target_.At(0, 0), kBack);
}

// Compares all four bytes, alpha included, and allows a difference of 2 per byte to absorb
// rounding differences between blend routines.
static bool close_to(uint32_t got, uint32_t want) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > 2) return false;
  return true;
}

// In the first case, 0x80 red over white gives R = 0x80 + 255·127/255 = 0xFF, G = B = 127 = 0x7F
// and A = 0xFF. In the second, opaque red faded by 128 over transparent black gives 255·128/255 =
// 0x80 for both red and alpha. In the third, fade 255 copies the source.
TEST_F(ImageDraw, BlendingUsesPremultipliedAlphaAndFade) {
  // Half-transparent red (premultiplied) over white, and opaque red faded to half over black.
  struct Case {
    uint32_t source, back;
    bool alpha;
    BYTE fade;
    uint32_t result;
  } cases[] = {
      {0x80800000, 0xFFFFFFFF, true, 255, 0xFFFF7F7F},
      {0xFFFF0000, 0x00000000, false, 128, 0x80800000},
      {0xFFFF0000, 0xFF0000FF, false, 255, 0xFFFF0000},
  };
  for (const Case& c : cases) {
    // Each case builds new bitmaps with one colour everywhere, so the single probe at 50,30 stands
    // for the whole image.
    source_ = make_dib(30, 30, [&](int, int) { return c.source; });
    target_ = make_dib(100, 60, [&](int, int) { return c.back; });
    SelectObject(dc_.get(), target_.bitmap.get());
    ImageDrawOptions o;
    o.alpha = c.alpha;
    o.fade = c.fade;
    ASSERT_TRUE(Draw(o));
    EXPECT_TRUE(close_to(target_.At(50, 30), c.result)) << std::hex << target_.At(50, 30) << " for " << c.result;
  }
}

// An unscaled alpha image is blended on the pixels themselves where both bitmaps' pixels are
// known: the result must be GDI's, within a clip region of any shape, a moved viewport, a paint
// rectangle that cuts it, and a source rectangle inside a larger image. Pixels named for a bitmap
// that is not the one selected are not used.
TEST_F(ImageDraw, UnscaledBlendingDrawsWhatAlphaBlendDraws) {
  // Opaque, empty and translucent areas, premultiplied.
  const auto source = [](int x, int y) -> uint32_t {
    // The rows fall into three bands: rows 0..7 are opaque with varying colour, rows 8..15 are
    // fully transparent, and rows from 16 on are translucent.
    if (y < 8) return 0xFF000000u | static_cast<uint32_t>(x * 0x030507 + y * 0x110000);
    if (y < 16) return 0;
    const uint32_t a = static_cast<uint32_t>((x * 9 + y * 5) & 0xFF);
    // Each channel is a/2, a/3 or a/4, which is never more than a, so the words are valid
    // premultiplied pixels.
    return a << 24 | (a / 2) << 16 | (a / 3) << 8 | (a / 4);
  };
  // A translucent destination that changes per pixel, so a blend that reads or writes the wrong
  // pixel shows up; for example (1,0) starts as 0x80214161.
  const auto back = [](int x, int y) { return static_cast<uint32_t>(0x80204060u + x * 0x010101u + y * 0x01000300u); };
  struct Case {
    const char* what;
    POINT viewport;
    bool ellipse;
    RECT paint;
    bool otherTarget;
  } cases[] = {
      {"plain", {0, 0}, false, {0, 0, 100, 60}, false},
      {"clip region", {0, 0}, true, {0, 0, 100, 60}, false},
      {"viewport moved, paint cut", {7, -3}, true, {5, 5, 70, 50}, false},
      {"pixels of another bitmap", {0, 0}, false, {0, 0, 100, 60}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Dib image = make_dib(40, 30, source);
    const Dib fast = make_dib(100, 60, back), gdi = make_dib(100, 60, back), other = make_dib(100, 60, back);
    UniqueMemoryDC fastDc(CreateCompatibleDC(nullptr)), gdiDc(CreateCompatibleDC(nullptr));
    UniqueMemoryDC srcDc(CreateCompatibleDC(nullptr));
    SelectObject(fastDc.get(), fast.bitmap.get());
    SelectObject(gdiDc.get(), gdi.bitmap.get());
    // An ellipse tests a clip that is not a rectangle, so a fast path that only knows the clip box
    // would paint its corners.
    UniqueGdiObject region(c.ellipse ? CreateEllipticRgn(10, 4, 90, 58) : nullptr);
    for (HDC dc : {fastDc.get(), gdiDc.get()}) {
      // Moving the viewport makes logical and device coordinates differ, so the pixel-level path
      // must map the destination to device pixels.
      SetViewportOrgEx(dc, c.viewport.x, c.viewport.y, nullptr);
      if (region) SelectClipRgn(dc, static_cast<HRGN>(region.get()));
    }
    ImageDrawOptions o;
    o.alpha = true;
    // The destination 20,10..56,38 and the source 2,1..38,29 are both 36 × 28, so the draw is
    // unscaled.
    o.sourcePixels = {static_cast<HBITMAP>(image.bitmap.get()), image.bits, 40, 30};
    // In the last case the pixels named for the target belong to a bitmap that is not selected
    // into fastDc; the check at the end requires that it stays unchanged.
    const Dib& target = c.otherTarget ? other : fast;
    o.targetPixels = {static_cast<HBITMAP>(target.bitmap.get()), target.bits, 100, 60};
    ASSERT_TRUE(VelUI::DrawImage(fastDc.get(), static_cast<HBITMAP>(image.bitmap.get()), RECT{20, 10, 56, 38}, c.paint,
                                 RECT{2, 1, 38, 29}, o));
    // The reference: GDI itself, under the same clip.
    SelectObject(srcDc.get(), image.bitmap.get());
    // The paint rectangle is applied as a clip only for the reference AlphaBlend; RestoreDC
    // removes it again and leaves the ellipse and viewport as they were.
    const int saved = SaveDC(gdiDc.get());
    IntersectClipRect(gdiDc.get(), c.paint.left, c.paint.top, c.paint.right, c.paint.bottom);
    // Constant alpha is 255 and AC_SRC_ALPHA makes GDI use the source's per-pixel premultiplied
    // alpha, which is the reference the fast path must match.
    const BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(gdiDc.get(), 20, 10, 36, 28, srcDc.get(), 2, 1, 36, 28, blend);
    RestoreDC(gdiDc.get(), saved);
    GdiFlush();
    // Every mismatch is counted, but only the first three are reported, so a wholesale failure
    // does not flood the log.
    int wrong = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 100; ++x)
        if (!close_to(fast.At(x, y), gdi.At(x, y)) && ++wrong <= 3)
          ADD_FAILURE() << x << "," << y << ": " << std::hex << fast.At(x, y) << " instead of " << gdi.At(x, y);
    EXPECT_EQ(wrong, 0);
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 100; ++x) ASSERT_EQ(other.At(x, y), back(x, y)) << "the other bitmap is not drawn on";
  }
}
