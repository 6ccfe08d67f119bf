// uitypes.h - plain geometry records of the pure code (RECT and SIZE without windows.h).
#pragma once

namespace VelUI {

struct UiRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool IsZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  bool operator==(const UiRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const UiRect& o) const { return !(*this == o); }
};

struct UiSize {
  int cx = 0, cy = 0;
  bool operator==(const UiSize& o) const { return cx == o.cx && cy == o.cy; }
};

}  // namespace VelUI
