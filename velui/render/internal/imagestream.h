// imagestream.h - a PNG skin image drawn straight from its decoded rows onto a bitmap whose pixels
// are known, before it is loaded: the first frame then makes no bitmap of its images, and fresh
// memory is the costly part of a first frame (a page fault each 4 KiB, ~10 us under Wine on
// some hosts).
#pragma once
#include <windows.h>

#include "dibblend.h"
#include "imagedescription.h"

namespace VelUI {

// Draws info's image onto target (the bitmap selected into dc) at dest, unscaled, kept to paint,
// from the image file's rows; the image is not kept. False, with nothing drawn, when the image is
// not of that kind (not a PNG file the row decoder takes; sliced, tiled, faded, HSL-adjusted or a
// source of another size than dest) or cannot be read. A file found damaged half-way is left
// half drawn and false returned: the caller's loader then decides.
bool StreamImageOnto(HDC dc, const DibPixels& target, const RECT& dest, const RECT& paint, const ImageDrawInfo& info);

}  // namespace VelUI
