// imagedescription.cpp - parsing image descriptions and placing them in a control.
#include "imagedescription.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "attrvalue.h"
#include "dpiscale.h"

namespace VelUI {

// std::to_string yields ASCII digits, which are widened one by one into UiChar. For example, 150
// becomes "150".
static UiString decimal_text(int value) {
  const std::string digits = std::to_string(value);
  return UiString(digits.begin(), digits.end());
}

// For example, "dest" with 150 gives "dest150", the key for a rectangle already written at that
// scale.
static UiString with_percent(const UiChar* key, int percent) { return UiString(key) + decimal_text(percent); }

// The match is case-sensitive and can fall anywhere in the name, so "a.svg.png" counts as SVG and
// "ICON.SVG" does not.
bool IsSvgName(UiStringView name) { return name.find(VELUI_TEXT(".svg")) != UiStringView::npos; }

// Keys the skin may write in any case.
static bool is_key(UiStringView key, const UiChar* name) { return EqualsIgnoreAsciiCase(key, name); }

// Pass 1: "file" and "res" name the image.
static void apply_names(const AttributeList& pairs, UiString& imageName) {
  // A later pair wins, and the caller runs the modifier's list after the text's, so a modifier's
  // "file" or "res" overrides. With neither key, imageName keeps the whole text.
  for (const auto& pair : pairs)
    if (pair.first == VELUI_TEXT("file") || pair.first == VELUI_TEXT("res")) imageName = pair.second;
}

// Each corner width is scaled on its own as a length.
static UiRect scale_widths(const UiRect& widths, int percent) {
  UiRect r;
  r.left = ScaleValue(widths.left, percent);
  r.top = ScaleValue(widths.top, percent);
  r.right = ScaleValue(widths.right, percent);
  r.bottom = ScaleValue(widths.bottom, percent);
  return r;
}

namespace {

// The key names of pass 2 for one scale.
struct PassKeys {
  UiString destP;
  UiString sourceP;
  int percent;
};

}  // namespace

// "dest" is written at 100% and scaled; "destNNN" is already at scale NNN and taken as is. source
// and corner are scaled only when a variant or SVG was chosen, because they address image pixels.
// restype, dest, source, corner and mask match case-sensitively, while the rest match in any case.
// Unknown keys are ignored, and a later pair overwrites an earlier one.
static void apply_pair(const UiString& key, const UiString& value, const PassKeys& keys, ImageDrawInfo& info) {
  if (key == VELUI_TEXT("restype")) {
    info.resType = value;
  } else if (key == VELUI_TEXT("dest")) {
    info.dest = ScaleRect(ParseRect(value), keys.percent);
  } else if (key == keys.destP) {
    info.dest = ParseRect(value);
  } else if (key == VELUI_TEXT("source")) {
    const UiRect r = ParseRect(value);
    info.source = info.variant ? ScaleRect(r, keys.percent) : r;
  } else if (key == keys.sourceP) {
    info.source = ParseRect(value);
  } else if (key == VELUI_TEXT("corner")) {
    const UiRect r = ParseRect(value);
    info.corner = info.variant ? scale_widths(r, keys.percent) : r;
  } else if (key == VELUI_TEXT("mask")) {
    info.mask = ParseColor(value);
  } else if (is_key(key, VELUI_TEXT("fade"))) {
    info.fade = ParseInt(value);
  } else if (is_key(key, VELUI_TEXT("hole"))) {
    info.hole = ParseBool(value);
  } else if (is_key(key, VELUI_TEXT("xtiled"))) {
    info.xtiled = ParseBool(value);
  } else if (is_key(key, VELUI_TEXT("ytiled"))) {
    info.ytiled = ParseBool(value);
  } else if (is_key(key, VELUI_TEXT("hsl"))) {
    info.hsl = ParseBool(value);
  } else if (is_key(key, VELUI_TEXT("iconsize"))) {
    info.iconSize = ParseSize(value);
  } else if (is_key(key, VELUI_TEXT("iconalign"))) {
    info.iconAlign = value;
  }
}

UiString ImageVariantName(UiStringView name, int percent) {
  const size_t dot = name.find('.');
  if (dot == UiStringView::npos) return UiString();
  UiString candidate(name.substr(0, dot));
  candidate += VELUI_TEXT("@");
  candidate += decimal_text(percent);
  candidate += name.substr(dot);
  return candidate;
}

// An SVG renders at the scale without any lookup. A raster image switches to its variant only when
// the exists callback confirms it; otherwise the name stays and variant stays false, so source and
// corner remain unscaled.
static void choose_variant(int percent, const ImageExistsFn& exists, ImageDrawInfo& info) {
  if (IsSvgName(info.imageName)) {
    info.renderPercent = percent;
    info.variant = true;
    return;
  }
  const UiString candidate = ImageVariantName(info.imageName, percent);
  if (!candidate.empty() && exists && exists(candidate)) {
    info.imageName = candidate;
    info.variant = true;
  }
}

// A percent of 0 or less means no manager, so the scale is 100 and no variant is sought; a scale
// of exactly 100 seeks none either. Both lists are parsed once and applied in two passes, so the
// name and variant are settled before any coordinates that depend on variant are read.
ImageDrawInfo ParseImageDescription(UiStringView text, UiStringView modifier, int percent,
                                    const ImageExistsFn& exists) {
  ImageDrawInfo info;
  info.drawString = UiString(text);
  info.modifier = UiString(modifier);
  info.imageName = info.drawString;
  const bool hasManager = percent > 0;
  const int scale = hasManager ? percent : 100;
  const AttributeList lists[] = {ParseAttributeList(text), ParseAttributeList(modifier)};

  for (const AttributeList& pairs : lists) apply_names(pairs, info.imageName);
  if (hasManager && scale != 100) choose_variant(scale, exists, info);

  const PassKeys keys{with_percent(VELUI_TEXT("dest"), scale), with_percent(VELUI_TEXT("source"), scale), scale};
  for (const AttributeList& pairs : lists)
    for (const auto& pair : pairs) apply_pair(pair.first, pair.second, keys, info);
  return info;
}

// The value saturates at the int limits instead of wrapping.
static int clamp_int(int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// A zero dest means the whole item. Otherwise dest is offset from the item's left and top, and
// right and bottom are capped at the item's edges. If the right edge falls left of the item, both
// x edges are re-anchored to the item's right edge, and y works the same way. For example, an item
// spanning 0..100 with dest left -30 and right -10 gives right = -10, then left 70 and right 90.
UiRect ComputeImageDestination(const UiRect& item, const UiRect& dest) {
  if (dest.IsZero()) return item;
  // 64-bit sums: skin numbers can be as large as an int holds.
  const int64_t width = static_cast<int64_t>(item.right) - item.left;
  const int64_t height = static_cast<int64_t>(item.bottom) - item.top;
  int64_t left = static_cast<int64_t>(item.left) + dest.left;
  int64_t top = static_cast<int64_t>(item.top) + dest.top;
  int64_t right = std::min<int64_t>(item.right, static_cast<int64_t>(item.left) + dest.right);
  int64_t bottom = std::min<int64_t>(item.bottom, static_cast<int64_t>(item.top) + dest.bottom);
  if (right < item.left) {
    left = static_cast<int64_t>(item.right) + dest.left;
    right += width;
  }
  if (bottom < item.top) {
    top = static_cast<int64_t>(item.bottom) + dest.top;
    bottom += height;
  }
  UiRect r;
  r.left = clamp_int(left);
  r.top = clamp_int(top);
  r.right = clamp_int(right);
  r.bottom = clamp_int(bottom);
  return r;
}

// A zero source means the whole image. Otherwise right and bottom are capped at the image size and
// left and top are not checked. For example, source 0,0,64,64 on a 48 × 32 image gives 0,0,48,32.
UiRect ComputeImageSource(const UiRect& source, int width, int height) {
  if (source.IsZero()) return UiRect{0, 0, width, height};
  UiRect r = source;
  r.right = std::min(r.right, width);
  r.bottom = std::min(r.bottom, height);
  return r;
}

}  // namespace VelUI
