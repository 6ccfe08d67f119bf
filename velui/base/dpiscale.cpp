// dpiscale.cpp - DPI scaling with halves rounded away from zero.
#include "dpiscale.h"

#include <climits>
#include <cstdint>

namespace VelUI {

static int clamp_int(int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

static int round_div(int64_t num, int64_t den) {
  const int64_t half = den / 2;
  return clamp_int(num >= 0 ? (num + half) / den : -((-num + half) / den));
}

// A scaled corner plus the scaled extent from it; skin numbers can be as large as an int holds, so
// the extent and the sum saturate instead of overflowing.
static int scaled_far_edge(int scaledNear, int nearEdge, int farEdge, int percent) {
  const int extent = clamp_int(static_cast<int64_t>(farEdge) - nearEdge);
  return clamp_int(static_cast<int64_t>(scaledNear) + ScaleValue(extent, percent));
}

int ScaleValue(int value, int percent) { return round_div(static_cast<int64_t>(value) * percent, 100); }

int PercentFromDpi(int dpi) { return round_div(static_cast<int64_t>(dpi) * 100, 96); }

UiRect ScaleRect(const UiRect& rect, int percent) {
  UiRect r;
  r.left = ScaleValue(rect.left, percent);
  r.top = ScaleValue(rect.top, percent);
  r.right = scaled_far_edge(r.left, rect.left, rect.right, percent);
  r.bottom = scaled_far_edge(r.top, rect.top, rect.bottom, percent);
  return r;
}

UiSize ScaleSize(const UiSize& size, int percent) {
  UiSize s;
  s.cx = ScaleValue(size.cx, percent);
  s.cy = ScaleValue(size.cy, percent);
  return s;
}

}  // namespace VelUI
