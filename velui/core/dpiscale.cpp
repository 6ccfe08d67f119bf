// dpiscale.cpp - DPI scaling with halves rounded away from zero.
#include "dpiscale.h"

#include <climits>
#include <cstdint>

namespace VelUI {

// Rounds halves away from zero and clamps to the int range; den is positive here. For example,
// 450/100 gives 5 and -450/100 gives -5.
static int round_div(int64_t num, int64_t den) {
  const int64_t half = den / 2;
  const int64_t q = num >= 0 ? (num + half) / den : -((-num + half) / den);
  if (q > INT_MAX) return INT_MAX;
  if (q < INT_MIN) return INT_MIN;
  return static_cast<int>(q);
}

int ScaleValue(int value, int percent) { return round_div(static_cast<int64_t>(value) * percent, 100); }

// For example, 144 dpi gives 150 percent.
int PercentFromDpi(int dpi) { return round_div(static_cast<int64_t>(dpi) * 100, 96); }

UiRect ScaleRect(const UiRect& rect, int percent) {
  UiRect r;
  r.left = ScaleValue(rect.left, percent);
  r.top = ScaleValue(rect.top, percent);
  // Width and height are scaled apart from the origin. For example, left 1, width 3 at 150% gives
  // left 2 (1.5 rounded) and right 2+5=7.
  r.right = r.left + ScaleValue(static_cast<int>(static_cast<int64_t>(rect.right) - rect.left), percent);
  r.bottom = r.top + ScaleValue(static_cast<int>(static_cast<int64_t>(rect.bottom) - rect.top), percent);
  return r;
}

UiSize ScaleSize(const UiSize& size, int percent) {
  UiSize s;
  s.cx = ScaleValue(size.cx, percent);
  s.cy = ScaleValue(size.cy, percent);
  return s;
}

}  // namespace VelUI
