// shadow_test.cpp - the drop shadow: the fade of its kernel, its limits, and a shadow window that
// follows its owner's moves, hides and shows with it, at 100 % and 150 %.
#include <gtest/gtest.h>
#include <windows.h>

#include "shadowmask.h"
#include "windowtest.h"

using namespace VelUI;
using VelUITest::Pump;
using VelUITest::TestWindow;

namespace {

// Every field is given; the defaults put the shadow straight under the shape (no offset) with
// colour 0.
ShadowSettings settings_of(int size, int sharpness, int darkness, int dx = 0, int dy = 0, uint32_t color = 0) {
  ShadowSettings s;
  s.size = size;
  s.sharpness = sharpness;
  s.darkness = darkness;
  s.offsetX = dx;
  s.offsetY = dy;
  s.color = color;
  return s;
}

// A width × height shape whose every cell is marked inside, so the shadow rings a plain rectangle;
// inside has one entry per cell, row after row.
ShadowShape rectangle(int width, int height) {
  ShadowShape shape;
  shape.width = width;
  shape.height = height;
  shape.inside.assign(static_cast<size_t>(width) * height, 1);
  return shape;
}

}  // namespace

// Each case pairs settings with a distance from the shape's edge and the alpha ShadowAlphaAt must
// return. With size 0, sharpness 5 and darkness 150 the cases step down by 25 per unit (150 at 0,
// 125 at 1, 25 at 5) and reach 0 just past 5. With size 10 and sharpness 3 the alpha stays at the
// full 150 up to 6.9, fades to 113 at 8 and 38 at 10, and is 0 past 10. Sharpness 0 gives a hard
// edge: 255 up to the size of 2, then 0.
TEST(ShadowKernel, AlphaFadesWithDistanceFromTheShape) {
  const struct {
    ShadowSettings settings;
    double distance;
    int alpha;
  } cases[] = {
      {settings_of(0, 5, 150), 0, 150},  {settings_of(0, 5, 150), 1, 125},    {settings_of(0, 5, 150), 5, 25},
      {settings_of(0, 5, 150), 5.5, 0},  {settings_of(10, 3, 150), 6.9, 150}, {settings_of(10, 3, 150), 8, 113},
      {settings_of(10, 3, 150), 10, 38}, {settings_of(10, 3, 150), 10.1, 0},  {settings_of(2, 0, 255), 1, 255},
      {settings_of(2, 0, 255), 2, 255},  {settings_of(2, 0, 255), 2.5, 0},
  };
  // The failure message names the size, sharpness and distance, so a failing row can be told
  // apart.
  for (const auto& c : cases)
    EXPECT_EQ(ShadowAlphaAt(c.distance, c.settings), c.alpha)
        << c.settings.size << "/" << c.settings.sharpness << " at " << c.distance;
}

// A 10 × 6 shape with sharpness 5 gets a 5-pixel margin on each side, so the bitmap is 20 × 16 and
// the window covers x 5 to 14 and y 5 to 10.
TEST(ShadowKernel, TheBitmapRingsTheShapeAndLeavesTheWindowClear) {
  const std::vector<uint32_t> px = RenderShadow(rectangle(10, 6), settings_of(0, 5, 150, 0, 0, 0xFF0000));
  const int width = 20;
  ASSERT_EQ(px.size(), 20u * 16u);
  auto alpha = [&](int x, int y) { return static_cast<int>(px[static_cast<size_t>(y) * width + x] >> 24); };
  // (4, 8) is one pixel left of the window, so it gets the kernel's 125; (0, 8) is 5 away and gets
  // 25.
  EXPECT_EQ(alpha(4, 8), 125) << "next to the left edge";
  EXPECT_EQ(alpha(0, 8), 25);
  // (4, 4) lies about 1.41 away along the diagonal, which gives 115 rather than 125, so corners
  // are rounded; (0, 0) is about 7.07 away, beyond the fade.
  EXPECT_EQ(alpha(4, 4), 115) << "round at the corner";
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(8, 8), 0) << "the window itself";
  // Colour 0xFF0000 scaled by 125/255 gives red 0x7D beside alpha 0x7D, with green and blue at 0.
  EXPECT_EQ(px[static_cast<size_t>(8) * width + 4], 0x7D7D0000u) << "red premultiplied by 125";

  // The offset (3, 2) moves the shadow right and down, away from the window. The same width of 20
  // is used to index this bitmap.
  const std::vector<uint32_t> moved = RenderShadow(rectangle(10, 6), settings_of(0, 5, 150, 3, 2));
  EXPECT_EQ(moved[static_cast<size_t>(4) * width + 4] >> 24, 0u) << "the window, up and left of its shadow";
  EXPECT_EQ(moved[static_cast<size_t>(10) * width + 13] >> 24, 150u) << "the shadow's own area beyond the window";
}

// Refused setters return false and leave the field alone. The default sharpness 5 and darkness 150
// survive the refused calls, and size ends at -35, the last value accepted. The accepted and
// refused values bound size and offsets at ±35, reject sharpness -1 and 36, and reject darkness
// 256.
TEST(ShadowKernel, SettingsOutsideTheLimitsAreRefused) {
  ShadowSettings s;
  EXPECT_FALSE(s.SetSize(36));
  EXPECT_TRUE(s.SetSize(-35));
  EXPECT_FALSE(s.SetSharpness(-1));
  EXPECT_FALSE(s.SetSharpness(36));
  EXPECT_FALSE(s.SetDarkness(256));
  EXPECT_FALSE(s.SetOffset(0, -36));
  EXPECT_TRUE(s.SetOffset(35, -35));
  EXPECT_EQ(s.size, -35);
  EXPECT_EQ(s.sharpness, 5);
  EXPECT_EQ(s.darkness, 150);
}

// The parameter is the DPI, 96 or 144. Rect gives a window's screen rectangle, or an empty one if
// GetWindowRect fails.
class ShadowWindow : public ::testing::TestWithParam<int> {
 protected:
  RECT Rect(HWND hwnd) {
    RECT rc = {};
    GetWindowRect(hwnd, &rc);
    return rc;
  }
};

// The shadow must be a layered window owned by the skinned window and stay 5 pixels beyond it on
// every side. The 5 is the same at both scales.
TEST_P(ShadowWindow, TheShadowFollowsItsOwnerAndHidesWithIt) {
  TestWindow window(
      LR"(<Window size="200,120" showshadow="true" roundcorner="8,8"><Control bkcolor="#FFFFFFFF"/></Window>)",
      GetParam());
  ASSERT_TRUE(window.Open(200, 200));
  const HWND owner = window.GetHWND();
  const HWND shadow = window.GetShadow().GetHWND();
  ASSERT_TRUE(shadow);
  EXPECT_EQ(GetWindow(shadow, GW_OWNER), owner);
  EXPECT_TRUE(GetWindowLongPtrW(shadow, GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_TRUE(IsWindowVisible(shadow));
  auto expect_around = [&](const char* when) {
    RECT want = Rect(owner);
    InflateRect(&want, 5, 5);
    const RECT got = Rect(shadow);
    EXPECT_TRUE(EqualRect(&got, &want)) << when << ": " << got.left << "," << got.top << "," << got.right << ","
                                        << got.bottom;
  };
  expect_around("shown");
  // The shadow bitmap is the scaled owner width plus 5 on each side: 210 at 96 DPI and 310 at 144.
  const SIZE drawn = window.GetShadow().PixelSize();
  EXPECT_EQ(drawn.cx, 200 * GetParam() / 96 + 10);
  // The owner's corner is cut by its round region, so the shadow shows there.
  EXPECT_GT(window.GetShadow().Pixels()[static_cast<size_t>(5) * drawn.cx + 5] >> 24, 0u);

  // Only the position changes; Pump lets the owner's move messages reach the shadow before its
  // rectangle is checked.
  SetWindowPos(owner, nullptr, 260, 230, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Pump(30);
  expect_around("moved");
  ShowWindow(owner, SW_HIDE);
  Pump(30);
  EXPECT_FALSE(IsWindowVisible(shadow));
  ShowWindow(owner, SW_SHOWNOACTIVATE);
  Pump(30);
  EXPECT_TRUE(IsWindowVisible(shadow));
  expect_around("shown again");
  // Minimising must hide the shadow just as SW_HIDE does, and restoring must show it again.
  ShowWindow(owner, SW_MINIMIZE);
  Pump(30);
  EXPECT_FALSE(IsWindowVisible(shadow));
  ShowWindow(owner, SW_RESTORE);
  Pump(30);
  EXPECT_TRUE(IsWindowVisible(shadow));
  // After the owner is destroyed, the shadow's handle must no longer be a window.
  DestroyWindow(owner);
  Pump(20);
  EXPECT_FALSE(IsWindow(shadow)) << "the shadow goes with its owner";
}

// Without showshadow in the skin, no shadow window is made at either scale.
TEST_P(ShadowWindow, NoShadowUnlessTheSkinAsks) {
  TestWindow window(LR"(<Window size="200,120"><Control/></Window>)", GetParam());
  ASSERT_TRUE(window.Open());
  EXPECT_EQ(window.GetShadow().GetHWND(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Dpi, ShadowWindow, ::testing::Values(96, 144));
