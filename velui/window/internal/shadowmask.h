// shadowmask.h - the pixels of a window's drop shadow: the window's shape, offset, faded with
// distance by a round kernel, clear where the window itself lies. Pure code.
#pragma once
#include <cstdint>
#include <vector>

#include "shadowsettings.h"

namespace VelUI {

// A window's shape: width × height cells, row by row, non-zero inside.
struct ShadowShape {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> inside;
};

// How far the shadow reaches beyond the shape: max(size, sharpness), at least 0.
int ShadowRadius(const ShadowSettings& settings);

// Alpha at distance d (in pixels) from the shape: darkness in the solid band of size − sharpness,
// then falling linearly over sharpness + 1 pixels, 0 beyond the radius.
int ShadowAlphaAt(double distance, const ShadowSettings& settings);

// The shadow bitmap as premultiplied 0xAARRGGBB pixels, row by row, of
// (width + 2 × radius) × (height + 2 × radius): the shape sits at (radius, radius); the window,
// which lies at (radius − offsetX, radius − offsetY), stays clear, since the shadow window is
// owned by it and so always lies above it.
std::vector<uint32_t> RenderShadow(const ShadowShape& shape, const ShadowSettings& settings);

}  // namespace VelUI
