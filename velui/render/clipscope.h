// clipscope.h - ClipScope: a DC's clip narrowed to a rectangle (and rounded corners) for a scope.
#pragma once
#include <windows.h>

#include "velhandle.h"

namespace VelUI {

// The DC's state is saved on entry and restored on exit, so every narrowing ends with the scope.
class ClipScope {
 public:
  ClipScope(HDC dc, const RECT& clip) : dc_(dc), saved_(SaveDC(dc)) {
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
  }
  ~ClipScope() { RestoreDC(dc_, saved_); }
  ClipScope(const ClipScope&) = delete;
  ClipScope& operator=(const ClipScope&) = delete;

  // An ellipse of round.cx × round.cy at each corner of rc.
  void RoundCorners(const RECT& rc, SIZE round) {
    if (round.cx <= 0 && round.cy <= 0) return;
    // The region's right and bottom edges are exclusive.
    UniqueGdiObject region(CreateRoundRectRgn(rc.left, rc.top, rc.right + 1, rc.bottom + 1, round.cx, round.cy));
    if (region) ExtSelectClipRgn(dc_, static_cast<HRGN>(region.get()), RGN_AND);
  }

 private:
  HDC dc_;
  int saved_;
};

}  // namespace VelUI
