// outlinetext_test.cpp - outline text read back from 32-bit bitmaps: a dark halo beside the glyphs,
// glyphs in the opaque text colour, nothing for empty text or a measurement, the middle ellipsis
// keeping a long text inside its box, and a "textdesigner" window drawing its texts so.
#include "outlinetext.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "velhandle.h"
#include "windowtest.h"

using namespace VelUI;
using VelUITest::TestWindow;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

bool is_red(uint32_t p) { return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60; }

// Grey (no more red than green) and clearly darker than the white ground: the glow, not the
// anti-aliased edge of red glyphs, which is pink.
bool is_halo(uint32_t p) {
  const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return r < 230 && r - g < 40 && std::abs(g - b) < 10;
}

// On a scan line: the first left edge of a glyph, and whether the pixels just before it are halo
// while the one 5 pixels before is untouched white.
struct Edge {
  bool found = false;
  bool haloBeside = false;
  bool whiteBeyond = false;
};

template <typename PixelAt>
Edge left_edge(PixelAt pixel, int y, int from, int to) {
  Edge edge;
  for (int x = from; x < to; ++x) {
    if (!is_red(pixel(x, y)) || is_red(pixel(x - 1, y))) continue;
    edge.found = true;
    for (int back = 1; back <= 2; ++back) edge.haloBeside = edge.haloBeside || is_halo(pixel(x - back, y));
    edge.whiteBeyond = (pixel(x - 5, y) & 0xFFFFFF) == kWhite;
    return edge;
  }
  return edge;
}

// A 32-bit bitmap filled with opaque white, with a 40-pixel Tahoma selected.
class Canvas : public ::testing::Test {
 protected:
  void SetUp() override {
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof bi.bmiHeader, kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    dc_.reset(CreateCompatibleDC(nullptr));
    bitmap_.reset(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    ASSERT_TRUE(dc_ && bitmap_ && bits);
    bits_ = static_cast<uint32_t*>(bits);
    std::fill_n(bits_, kWidth * kHeight, 0xFFFFFFFFu);
    old_ = SelectObject(dc_.get(), bitmap_.get());
    LOGFONTW lf = {};
    lf.lfHeight = -40;
    wcscpy(lf.lfFaceName, L"Tahoma");
    font_.reset(CreateFontIndirectW(&lf));
  }
  void TearDown() override { SelectObject(dc_.get(), old_); }
  uint32_t Pixel(int x, int y) const { return bits_[y * kWidth + x] & 0xFFFFFF; }
  bool Draw(const std::wstring& text, RECT rc, DWORD color, UINT format) {
    const bool drawn = DrawOutlineText(dc_.get(), text, rc, static_cast<HFONT>(font_.get()), color, format);
    GdiFlush();
    return drawn;
  }
  int Touched(int fromX) const {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = fromX; x < kWidth; ++x) n += Pixel(x, y) != kWhite;
    return n;
  }

  static constexpr int kWidth = 400, kHeight = 80;
  UniqueMemoryDC dc_;
  UniqueGdiObject bitmap_;
  UniqueGdiObject font_;
  HGDIOBJ old_ = nullptr;
  uint32_t* bits_ = nullptr;
};

}  // namespace

TEST_F(Canvas, GlyphsGetADarkHaloAndTheOpaqueTextColour) {
  ASSERT_TRUE(Draw(L"HIH", RECT{20, 10, 380, 70}, 0x80FF0000, DT_LEFT | DT_TOP | DT_SINGLELINE));
  const Edge edge = left_edge([&](int x, int y) { return Pixel(x, y); }, 35, 10, 200);
  ASSERT_TRUE(edge.found);
  EXPECT_TRUE(edge.haloBeside) << "a dark glow right beside the glyph";
  EXPECT_TRUE(edge.whiteBeyond) << "and nothing a few pixels away";
  int solid = 0;
  for (int x = 0; x < kWidth; ++x) solid += Pixel(x, 35) == 0xFF0000;
  EXPECT_GT(solid, 0) << "the stems are pure red: the colour's alpha of 0x80 is not used";
}

TEST_F(Canvas, EmptyTextAndMeasurementsDrawNothing) {
  EXPECT_FALSE(Draw(L"", RECT{0, 0, 400, 80}, 0xFFFF0000, DT_SINGLELINE));
  EXPECT_FALSE(Draw(L"text", RECT{0, 0, 400, 80}, 0xFFFF0000, DT_SINGLELINE | DT_CALCRECT));
  EXPECT_EQ(Touched(0), 0);
}

TEST_F(Canvas, AMiddleEllipsisShortensOnlyATextThatDoesNotFit) {
  const UINT format = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP;
  const RECT box = {10, 0, 150, 80};
  for (const wchar_t* text : {L"abc", L"abcdefghijklmnopqrstuvwxyz"}) {
    ASSERT_TRUE(Draw(text, box, 0xFFFF0000, format));
    const std::vector<uint32_t> plain(bits_, bits_ + kWidth * kHeight);
    std::fill_n(bits_, kWidth * kHeight, 0xFFFFFFFFu);
    ASSERT_TRUE(Draw(text, box, 0xFFFF0000, format | kTextMiddleEllipsis));
    const bool same = std::equal(plain.begin(), plain.end(), bits_);
    EXPECT_EQ(same, std::wstring(text) == L"abc") << "only the long text becomes \"abc...yz\"";
    EXPECT_EQ(Touched(155), 0) << "and it stays in its box";
    std::fill_n(bits_, kWidth * kHeight, 0xFFFFFFFFu);
  }
}

class TextDesigner : public ::testing::TestWithParam<bool> {};

TEST_P(TextDesigner, AWindowThatAsksDrawsItsTextsWithAHalo) {
  for (int dpi : {96, 144}) {
    const std::wstring skin = std::wstring(LR"(<Window size="300,80" textdesigner=")") +
                              (GetParam() ? L"true" : L"false") +
                              LR"(">
      <Font id="1" name="Tahoma" size="28"/>
      <VerticalLayout bkcolor="#FFFFFFFF"><Label text="HIH" font="1" textcolor="#FFFF0000" align="center"/></VerticalLayout>
    </Window>)";
    TestWindow window(skin, dpi);
    ASSERT_TRUE(window.Open());
    EXPECT_EQ(window.Manager().IsTextDesigner(), GetParam());
    const int middle = 40 * dpi / 96;
    const Edge edge = left_edge([&](int x, int y) { return window.Pixel(x, y) & 0xFFFFFF; }, middle, 5, 300);
    ASSERT_TRUE(edge.found) << dpi;
    EXPECT_EQ(edge.haloBeside, GetParam()) << dpi;
    EXPECT_TRUE(edge.whiteBeyond) << dpi;
  }
}

INSTANTIATE_TEST_SUITE_P(Flag, TextDesigner, ::testing::Values(true, false));
