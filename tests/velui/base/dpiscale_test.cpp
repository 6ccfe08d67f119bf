// dpiscale_test.cpp - DPI scaling: rounding of halves, percentages from DPI values, rectangles.
#include <gtest/gtest.h>

#include <climits>

#include "dpiscale.h"

using VelUI::UiRect;

// ScaleValue works out value * percent / 100 and rounds halves away from zero. For example, 2 at
// 125 is 2.5, giving 3, and -2 gives -3. 14 at 125 is 17.5, giving 18. Results past the int range
// saturate at INT_MAX or INT_MIN.
TEST(DpiScale, ValuesRoundHalvesAwayFromZero) {
  struct Case {
    int value, percent, scaled;
  } cases[] = {
      {2, 125, 3},   {-2, 125, -3},  {1, 150, 2},  {-1, 150, -2}, {46, 125, 58}, {14, 125, 18}, {1, 125, 1},
      {3, 175, 5},   {7, 175, 12},   {10, 200, 20}, {0, 175, 0},  {12, 100, 12}, {INT_MAX, 200, INT_MAX},
      {INT_MIN, 200, INT_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(VelUI::ScaleValue(c.value, c.percent), c.scaled) << c.value << "@" << c.percent;
}

// The percent is dpi * 100 / 96, rounded to the nearest integer. For example, 100 dpi gives
// 104.17, which becomes 104, and 108 dpi gives 112.5, which becomes 113.
TEST(DpiScale, PercentFromDpi) {
  struct Case {
    int dpi, percent;
  } cases[] = {{96, 100}, {120, 125}, {144, 150}, {168, 175}, {192, 200}, {100, 104}, {108, 113}};
  for (const Case& c : cases) EXPECT_EQ(VelUI::PercentFromDpi(c.dpi), c.percent) << c.dpi;
}

// ScaleRect scales the origin and the size separately, then adds the scaled size to the scaled
// origin. For {0,1,14,15} at 125: top 1.25 rounds to 1, and height 14 becomes 17.5, rounded to 18,
// so bottom is 19. When the width overflows it saturates: INT_MIN..INT_MAX gives width INT_MAX, so
// right is INT_MIN + INT_MAX = -1.
TEST(DpiScale, RectanglesKeepTheirScaledSize) {
  struct Case {
    UiRect in;
    int percent;
    UiRect out;
  } cases[] = {
      {{260, 0, 520, 46}, 125, {325, 0, 650, 58}},
      {{0, 1, 14, 15}, 125, {0, 1, 18, 19}},
      {{-38, 0, -1, 34}, 100, {-38, 0, -1, 34}},
      {{-38, 0, -1, 34}, 150, {-57, 0, -1, 51}},
      {{1, 1, 2, 2}, 150, {2, 2, 4, 4}},
      // Skin numbers as large as an int holds: the far edges saturate instead of overflowing.
      {{8, 0, INT_MAX, 10}, 125, {10, 0, INT_MAX, 13}},
      {{-8, 0, INT_MIN, -4}, 125, {-10, 0, INT_MIN, -5}},
      {{INT_MIN, 0, INT_MAX, 0}, 100, {INT_MIN, 0, -1, 0}},
  };
  for (const Case& c : cases) {
    const UiRect r = VelUI::ScaleRect(c.in, c.percent);
    EXPECT_TRUE(r == c.out) << c.in.left << "," << c.in.top << "," << c.in.right << "," << c.in.bottom << " -> "
                            << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}
