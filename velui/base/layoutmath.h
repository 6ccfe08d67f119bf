// layoutmath.h - the containers' layout arithmetic: sharing free space along one axis, min/max
// clamping, float placement, centring in the parent, and the float align words. Pure code.
#pragma once
#include <cstddef>
#include <functional>
#include <vector>

#include "attrvalue.h"
#include "uichar.h"
#include "uitypes.h"

namespace VelUI {

// Align bits of a child: horizontal 0 left, 1 center, 2 right; vertical 0 top, 4 vcenter, 8 bottom.
enum : unsigned { kPlaceCenter = 1, kPlaceRight = 2, kPlaceVCenter = 4, kPlaceBottom = 8 };

// What the layout needs of one child, already scaled.
struct LayoutItem {
  bool visible = true;
  bool isFloat = false;
  UiRect padding;
  UiSize fixed;  // 0 along an axis: stretch
  UiSize minSize;
  UiSize maxSize{9999, 9999};
  unsigned align = 0;  // vertical layout: the child's horizontal align (exactly 1 or 2 counts)
};

// Where a child goes: not placed (hidden), placed by its float rules, or the given rectangle.
struct LayoutPlacement {
  enum Kind { kSkip, kFloat, kFlow };
  Kind kind = kSkip;
  UiRect rect;
};

// The child's wanted size for an available size; 0 along the layout axis means "stretch".
using MeasureFn = std::function<UiSize(size_t index, UiSize available)>;

inline int RectWidth(const UiRect& r) { return r.right - r.left; }
inline int RectHeight(const UiRect& r) { return r.bottom - r.top; }
// The rectangle minus an inset on each side (no normalisation).
UiRect DeflateRect(const UiRect& rect, const UiRect& inset);
// At least min, then at most max (max wins when they cross).
int ClampSize(int value, int minValue, int maxValue);

// Children stacked over the whole inner area, each clamped to its min/max, at the inner corner.
UiRect StackChildRect(const UiRect& inner, const LayoutItem& item);

// Which way a flow runs: children follow each other along it and fill the room across it.
enum class FlowAxis { kHorizontal, kVertical };
// Where a child sits across the flow: after its leading padding, centred in the whole inner
// area, or before its trailing padding at the far edge.
enum class FlowCrossAlign { kStart, kCentre, kEnd };

struct FlowOptions {
  FlowAxis axis = FlowAxis::kVertical;
  int childPadding = 0;        // between neighbours, along the axis
  bool expandBalance = false;  // hand the division remainder out one pixel at a time
  std::function<FlowCrossAlign(const LayoutItem&)> crossAlign = [](const LayoutItem&) {
    return FlowCrossAlign::kStart;
  };
};

// A flow layout's children: the fixed ones take their size along the axis, the stretching ones
// share what is left (the last takes the rest), each clamped to its min/max. One placement per
// item, in order.
std::vector<LayoutPlacement> LayoutFlow(const UiRect& inner, const std::vector<LayoutItem>& items,
                                        const FlowOptions& options, const MeasureFn& measure);

// A vertical layout aligns each child by its own horizontal align: exactly 1 centred, exactly 2
// right, anything else left.
FlowCrossAlign ChildHorizontalAlign(const LayoutItem& item);
// A horizontal layout aligns every child by its own child valign: exactly 4 centred, exactly 8
// bottom, anything else top.
FlowCrossAlign ContainerVerticalAlign(unsigned valign);

// A vertical flow; it has no balancing of the remainder (the skin offers that attribute only to
// horizontal layouts).
FlowOptions VerticalFlow(int childPadding);
std::vector<LayoutPlacement> LayoutVertical(const UiRect& inner, const std::vector<LayoutItem>& items, int childPadding,
                                            const MeasureFn& measure);

struct HorizontalOptions {
  int childPadding = 0;
  unsigned valign = 0;         // the container's child valign: 4 centred, 8 bottom
  bool expandBalance = false;  // hand the division remainder out one pixel at a time
};
// A horizontal flow.
FlowOptions HorizontalFlow(const HorizontalOptions& options);
std::vector<LayoutPlacement> LayoutHorizontal(const UiRect& inner, const std::vector<LayoutItem>& items,
                                              const HorizontalOptions& options, const MeasureFn& measure);

// The selected child of a tab layout: inner minus its padding, the measured size (0: the whole
// size) clamped to min/max, at the top-left corner.
UiRect TabChildRect(const UiRect& inner, const LayoutItem& item, const std::function<UiSize(UiSize)>& measure);

// A float child in its parent P: by its align bits when non-zero, else by the percents plus its
// fixed position.
UiRect PlaceFloat(const UiRect& parent, const UiSize& fixedXY, const UiSize& size, unsigned align,
                  const UiFloatPercent& percent);

// Re-centres rect in the parent's whole rectangle along the requested axes (integer halves).
UiRect CentreInParent(const UiRect& rect, const UiRect& parent, bool horizontal, bool vertical);

// "left", "center", "right", "top", "vcenter", "bottom", "nullptr" separated by commas or spaces,
// applied to the current bits; case does not count; other words are ignored.
unsigned ParseFloatAlign(UiStringView text, unsigned current);

}  // namespace VelUI
