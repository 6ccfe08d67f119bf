// shadowsettings.h - a window's drop-shadow settings as its skin gives them. Pure code.
#pragma once
#include <cstdint>

#include "uichar.h"
#include "uitypes.h"

namespace VelUI {

struct ShadowSettings {
  // Limits: size and offsets within ±kMaxShadowExtent, sharpness 0 … kMaxShadowExtent,
  // darkness 0 … 255; the setters keep the old value for anything outside.
  static constexpr int kMaxShadowExtent = 35;

  bool show = false;
  int size = 0;        // the shape grows by this much before fading
  int sharpness = 5;   // width of the fade
  int darkness = 150;  // alpha next to the window
  int offsetX = 0;
  int offsetY = 0;
  uint32_t color = 0;  // RGB of the shadow (alpha ignored)
  UiRect corner;       // image-based shadows only
  UiString image;      // image-based shadows only (not drawn by this toolkit)

  bool SetSize(int value);
  bool SetSharpness(int value);
  bool SetDarkness(int value);
  bool SetOffset(int x, int y);
};

inline bool ShadowSettings::SetSize(int value) {
  if (value < -kMaxShadowExtent || value > kMaxShadowExtent) return false;
  size = value;
  return true;
}

// A negative sharpness would divide by zero in the fade.
inline bool ShadowSettings::SetSharpness(int value) {
  if (value < 0 || value > kMaxShadowExtent) return false;
  sharpness = value;
  return true;
}

inline bool ShadowSettings::SetDarkness(int value) {
  if (value < 0 || value > 255) return false;
  darkness = value;
  return true;
}

inline bool ShadowSettings::SetOffset(int x, int y) {
  if (x < -kMaxShadowExtent || x > kMaxShadowExtent || y < -kMaxShadowExtent || y > kMaxShadowExtent) return false;
  offsetX = x;
  offsetY = y;
  return true;
}

}  // namespace VelUI
