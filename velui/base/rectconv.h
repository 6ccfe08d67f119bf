// rectconv.h - RECT and SIZE to and from the pure code's UiRect and UiSize.
#pragma once
#include <windows.h>

#include "uitypes.h"

namespace VelUI {

inline UiRect ToUiRect(const RECT& r) {
  UiRect u;
  u.left = r.left;
  u.top = r.top;
  u.right = r.right;
  u.bottom = r.bottom;
  return u;
}

inline RECT ToRect(const UiRect& u) { return RECT{u.left, u.top, u.right, u.bottom}; }

inline UiSize ToUiSize(const SIZE& s) {
  UiSize u;
  u.cx = s.cx;
  u.cy = s.cy;
  return u;
}

inline SIZE ToSize(const UiSize& u) { return SIZE{u.cx, u.cy}; }

}  // namespace VelUI
