// dpiscale.h - the DPI scale: a window's percentage and the rounding every scaled value uses.
// Pure code.
#pragma once
#include "uitypes.h"

namespace VelUI {

// value × percent / 100, rounded to the nearest integer, halves away from zero; saturates.
int ScaleValue(int value, int percent);
// A DPI value as a percentage (96 → 100, 120 → 125), rounded the same way.
int PercentFromDpi(int dpi);
// A rectangle: its corner and its width and height scaled separately, so a scaled rectangle
// keeps its scaled size wherever it sits (260,0,520,46 at 125 % → 325,0,650,58).
UiRect ScaleRect(const UiRect& rect, int percent);
UiSize ScaleSize(const UiSize& size, int percent);

// A window's scale: the percentage and the operations on it.
class CDpiScale {
 public:
  explicit CDpiScale(int percent = 100) : percent_(percent) {}
  int Percent() const { return percent_; }
  void SetPercent(int percent) { percent_ = percent; }
  void SetDpi(int dpi) { percent_ = PercentFromDpi(dpi); }
  int Scale(int value) const { return ScaleValue(value, percent_); }
  UiRect Scale(const UiRect& rect) const { return ScaleRect(rect, percent_); }
  UiSize Scale(const UiSize& size) const { return ScaleSize(size, percent_); }

 private:
  int percent_;
};

}  // namespace VelUI
