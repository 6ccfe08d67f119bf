// controlbox.h - ControlBox, how a control asks to be placed: padding, fixed position and size,
// limits, float placement and centring; unscaled, as the skin gives it.
#pragma once
#include <windows.h>

#include "attrvalue.h"

namespace VelUI {

// Float placement as fractions of the parent (left, top, right, bottom), as the attribute gives it.
using FloatPercent = UiFloatPercent;

// Float align bits: horizontal 0 left, 1 center, 2 right; vertical 0 top, 4 vcenter, 8 bottom.
enum : UINT { kAlignCenter = 1, kAlignRight = 2, kAlignVCenter = 4, kAlignBottom = 8 };

struct ControlBox {
  RECT padding = {};
  bool dpiPadding = true;  // the padding scales with the window
  SIZE fixedXY = {};
  SIZE fixedSize = {};
  SIZE minSize = {};
  SIZE maxSize = {9999, 9999};
  bool isFloat = false;
  FloatPercent floatPercent;
  UINT floatAlign = 0;
  bool horzCenter = false;
  bool vertCenter = false;

  // The size setters' rule: a negative value or no change is ignored; true when field changed.
  static bool Store(LONG& field, int value) {
    if (value < 0 || value == field) return false;
    field = value;
    return true;
  }
};

}  // namespace VelUI
