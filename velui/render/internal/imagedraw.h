// imagedraw.h - drawing a skin bitmap: stretched, copied, nine-sliced or tiled, with alpha and fade.
#pragma once
#include <windows.h>

#include "dibblend.h"

namespace VelUI {

struct ImageDrawOptions {
  RECT corner = {};     // nine-slice border widths in the source; all zero = no slicing
  bool alpha = false;   // blend with the bitmap's (premultiplied) alpha
  BYTE fade = 255;      // constant opacity on top
  bool hole = false;    // leave the centre of a nine-slice undrawn
  bool xtiled = false;  // repeat the centre horizontally instead of stretching it
  bool ytiled = false;  // and vertically
  // The pixels of the bitmap drawn and of the one selected into the DC, where their makers know
  // them: unscaled alpha parts are then blended on the pixels, not through GDI.
  DibPixels sourcePixels;
  DibPixels targetPixels;
};

// Draws source of bitmap onto dest, every part clipped to paint. False when nothing could be drawn.
bool DrawImage(HDC dc, HBITMAP bitmap, const RECT& dest, const RECT& paint, const RECT& source,
               const ImageDrawOptions& options);

}  // namespace VelUI
