// imagedescription.h - image descriptions: the draw-info record a description text selects, its
// DPI-specific file (or, for an SVG, the scale it is drawn at) and rectangles, and where it lands
// in a control. Pure code.
#pragma once
#include <cstdint>
#include <functional>

#include "uichar.h"
#include "uitypes.h"

namespace VelUI {

// What one description (plus its modifier) draws.
struct ImageDrawInfo {
  UiString drawString;  // the description text
  UiString modifier;    // applied after it
  UiString imageName;   // file or resource name to load
  UiString resType;     // "restype"; empty: a file
  UiRect dest;          // relative to the control; negative right/bottom anchor at the far edge
  UiRect source;        // zero: the whole image
  UiRect corner;        // nine-slice border widths in the source
  uint32_t mask = 0;    // ARGB made transparent
  int fade = 255;       // as written; the drawer keeps it to 0-255
  bool hole = false;
  bool xtiled = false;
  bool ytiled = false;
  bool hsl = false;
  UiSize iconSize;
  UiString iconAlign;
  bool variant = false;  // a per-DPI file was chosen: source and corner are scaled
  int renderPercent = 100;  // the scale an SVG is drawn at (its variant is the one file, scaled)
};

// Answers whether a candidate image file exists (an archive entry or a file).
using ImageExistsFn = std::function<bool(const UiString&)>;

// The percent to pass when there is no window manager: no variant lookup and no scaling; the
// per-percent keys are then "dest100" and "source100".
constexpr int kNoDpiManager = 0;

// Fills the draw-info for a description at a window's scale percent. A text without "=" is just
// the image name. An empty exists function finds no file. At a percent other than 100 an SVG is
// always its own variant, drawn at that percent; another image's variant is the file
// ImageVariantName names, when it exists.
ImageDrawInfo ParseImageDescription(UiStringView text, UiStringView modifier, int percent,
                                    const ImageExistsFn& exists);

// An SVG image: the name contains ".svg". The one place that tells.
bool IsSvgName(UiStringView name);

// The variant file name for a percent: the first "." becomes "@<percent>."; empty when the name
// has no ".".
UiString ImageVariantName(UiStringView name, int percent);

// Where a draw-info's destination lies for a control rectangle: zero is the whole control;
// otherwise relative to the control's corner, clipped at its right and bottom, and a right
// (bottom) that falls before the control's left (top) anchors the rectangle at the right
// (bottom) edge instead.
UiRect ComputeImageDestination(const UiRect& item, const UiRect& dest);
// The part of a width × height image a draw-info's source takes: zero is the whole image;
// otherwise cut at the image's right and bottom.
UiRect ComputeImageSource(const UiRect& source, int width, int height);

}  // namespace VelUI
