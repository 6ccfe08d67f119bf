// layoutmath.cpp - sharing, clamping, float placement and centring for the layout containers.
#include "layoutmath.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "attrvalue.h"

namespace VelUI {

UiRect DeflateRect(const UiRect& rect, const UiRect& inset) {
  UiRect r;
  r.left = rect.left + inset.left;
  r.top = rect.top + inset.top;
  r.right = rect.right - inset.right;
  r.bottom = rect.bottom - inset.bottom;
  return r;
}

int ClampSize(int value, int minValue, int maxValue) {
  if (value < minValue) value = minValue;
  if (value > maxValue) value = maxValue;
  return value;
}

static UiRect make_rect(int left, int top, int width, int height) {
  UiRect r;
  r.left = left;
  r.top = top;
  r.right = left + width;
  r.bottom = top + height;
  return r;
}

static UiSize make_size(int cx, int cy) {
  UiSize s;
  s.cx = cx;
  s.cy = cy;
  return s;
}

// The room a child may ask for along one axis: its fixed size (or its maximum when it has none),
// never more than the space there is.
static int room_along(int fixed, int maxValue, int space) { return std::min(fixed >= 1 ? fixed : maxValue, space); }

// The inner area's width and height clamped to the child's limits; an inner area of 300 × 200 with
// limits 0–9999 gives a 300 × 200 rectangle at inner.left, inner.top.
UiRect StackChildRect(const UiRect& inner, const LayoutItem& item) {
  const int cx = ClampSize(RectWidth(inner), item.minSize.cx, item.maxSize.cx);
  const int cy = ClampSize(RectHeight(inner), item.minSize.cy, item.maxSize.cy);
  return make_rect(inner.left, inner.top, cx, cy);
}

namespace {

// The first pass of a flow layout: what the fixed children take along the axis and how many
// children share the rest.
struct FlowTotals {
  // Along the axis: the measured lengths of the non-stretching children plus every flowing child's
  // leading and trailing padding and the gaps between neighbours.
  int fixed = 0;
  // Flowing children that measured 0 along the axis and so share the free space.
  int adjustables = 0;
  int count = 0;
};

// Hidden children and floats take no room in the flow.
bool flows(const LayoutItem& item) { return item.visible && !item.isFloat; }

// One placement per item, visible floats marked kFloat and all others kSkip; LayoutFlow then
// overwrites the flowing ones with kFlow.
std::vector<LayoutPlacement> float_or_skip(const std::vector<LayoutItem>& items) {
  std::vector<LayoutPlacement> out(items.size());
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].visible && items[i].isFloat) out[i].kind = LayoutPlacement::kFloat;
  return out;
}

}  // namespace

// Along is the axis the children follow each other on, across the other one.
static int along(const UiSize& s, FlowAxis axis) { return axis == FlowAxis::kHorizontal ? s.cx : s.cy; }
static int across(const UiSize& s, FlowAxis axis) { return axis == FlowAxis::kHorizontal ? s.cy : s.cx; }
static int lead_along(const UiRect& r, FlowAxis axis) { return axis == FlowAxis::kHorizontal ? r.left : r.top; }
static int trail_along(const UiRect& r, FlowAxis axis) { return axis == FlowAxis::kHorizontal ? r.right : r.bottom; }
static int lead_across(const UiRect& r, FlowAxis axis) { return axis == FlowAxis::kHorizontal ? r.top : r.left; }
static int trail_across(const UiRect& r, FlowAxis axis) { return axis == FlowAxis::kHorizontal ? r.bottom : r.right; }
static int length_along(const UiRect& r, FlowAxis axis) { return trail_along(r, axis) - lead_along(r, axis); }
static int length_across(const UiRect& r, FlowAxis axis) { return trail_across(r, axis) - lead_across(r, axis); }

static UiSize size_on(FlowAxis axis, int alongValue, int acrossValue) {
  return axis == FlowAxis::kHorizontal ? make_size(alongValue, acrossValue) : make_size(acrossValue, alongValue);
}

static UiRect rect_on(FlowAxis axis, int alongPos, int acrossPos, int alongLength, int acrossLength) {
  return axis == FlowAxis::kHorizontal ? make_rect(alongPos, acrossPos, alongLength, acrossLength)
                                       : make_rect(acrossPos, alongPos, acrossLength, alongLength);
}

// First pass: measures each flowing child with room capped by its fixed size or maximum and by the
// whole inner area, so measure runs here and again in LayoutFlow for each flowing child. Lengths
// 50, 0 and 30 with no padding and childPadding 4 give fixed 88, one adjustable, count 3.
static FlowTotals measure_flow(const UiRect& inner, const std::vector<LayoutItem>& items, const FlowOptions& options,
                               const MeasureFn& measure) {
  const FlowAxis axis = options.axis;
  const int alongSpace = length_along(inner, axis);
  const int acrossSpace = length_across(inner, axis);
  FlowTotals t;
  for (size_t i = 0; i < items.size(); ++i) {
    const LayoutItem& it = items[i];
    if (!flows(it)) continue;
    const UiRect& p = it.padding;
    const UiSize room =
        size_on(axis, room_along(along(it.fixed, axis), along(it.maxSize, axis), alongSpace),
                room_along(across(it.fixed, axis), across(it.maxSize, axis),
                           acrossSpace - lead_across(p, axis) - trail_across(p, axis)));
    const int wanted = along(measure(i, room), axis);
    int taken = wanted;
    if (wanted == 0)
      ++t.adjustables;
    else
      taken = ClampSize(wanted, along(it.minSize, axis), along(it.maxSize, axis));
    // A stretching child adds only its padding here; its length comes from the free space later.
    t.fixed += lead_along(p, axis) + trail_along(p, axis) + taken;
    ++t.count;
  }
  if (t.count > 0) t.fixed += (t.count - 1) * options.childPadding;
  return t;
}

// Where a child of the given length starts across the flow: the start (after its padding), the
// centre of the whole inner area, or the far edge (before its padding).
static int place_across(const UiRect& inner, const UiRect& p, FlowAxis axis, FlowCrossAlign align, int length) {
  if (align == FlowCrossAlign::kCentre) return (lead_across(inner, axis) + trail_across(inner, axis)) / 2 - length / 2;
  if (align == FlowCrossAlign::kEnd) return trail_across(inner, axis) - length - trail_across(p, axis);
  return lead_across(inner, axis) + lead_across(p, axis);
}

std::vector<LayoutPlacement> LayoutFlow(const UiRect& inner, const std::vector<LayoutItem>& items,
                                        const FlowOptions& options, const MeasureFn& measure) {
  std::vector<LayoutPlacement> out = float_or_skip(items);
  const FlowAxis axis = options.axis;
  const int childPadding = options.childPadding;
  const FlowTotals t = measure_flow(inner, items, options, measure);
  const int alongSpace = length_along(inner, axis);
  const int acrossSpace = length_across(inner, axis);
  // Free space may be negative when the fixed children overflow; the even share then falls to 0
  // and the last stretching child gets at least 0.
  const int free = alongSpace - t.fixed;
  const int expand = t.adjustables > 0 ? std::max(0, free / t.adjustables) : 0;
  // With balance, free 100 over three stretching children gives 34, 33 and the rest 33; without it
  // 33, 33 and 34, as the last takes what remains.
  int remainder = (options.expandBalance && t.adjustables > 0 && free > 0) ? free % t.adjustables : 0;

  int pos = lead_along(inner, axis);
  // Room from the current position to the far edge; it loses each child's leading padding before
  // that child is measured, and its length, trailing padding and the following gap after.
  int remaining = alongSpace;
  // What the children not yet placed still claim from the first pass; it shrinks by each child's
  // padding, the gap before it and, for fixed children, its length, so at the last stretching
  // child it holds what the children after it need.
  int remainingFixed = t.fixed;
  int adjustSeen = 0;
  bool first = true;
  for (size_t i = 0; i < items.size(); ++i) {
    const LayoutItem& it = items[i];
    if (!flows(it)) continue;
    const UiRect& p = it.padding;
    const int leadPad = lead_along(p, axis);
    const int trailPad = trail_along(p, axis);
    const int acrossPads = lead_across(p, axis) + trail_across(p, axis);
    const int roomAcross = room_along(across(it.fixed, axis), across(it.maxSize, axis), acrossSpace - acrossPads);
    remaining -= leadPad;
    // The second measurement offers only the room left past this child's leading padding, not the
    // whole area as in the first pass.
    const int roomAlong = room_along(along(it.fixed, axis), along(it.maxSize, axis), remaining);
    remainingFixed -= leadPad + trailPad;
    if (!first) remainingFixed -= childPadding;
    first = false;
    const UiSize sz = measure(i, size_on(axis, roomAlong, roomAcross));
    int length;
    if (along(sz, axis) != 0) {
      length = ClampSize(along(sz, axis), along(it.minSize, axis), along(it.maxSize, axis));
      remainingFixed -= length;
    } else {
      ++adjustSeen;
      // The last stretching child takes everything but its own trailing padding and what the later
      // children need, so the rounding of the even shares ends up with it.
      if (adjustSeen == t.adjustables) {
        length = std::max(0, remaining - trailPad - remainingFixed);
      } else {
        length = expand;
        if (remainder > 0) {
          ++length;
          --remainder;
        }
      }
      // Clamping comes after the share, so a limit can leave space unused or push later children
      // past the edge.
      length = ClampSize(length, along(it.minSize, axis), along(it.maxSize, axis));
    }
    // A child that measures 0 across fills the inner area less its own across padding, then the
    // room and its limits cap that: inner height 40 with padding 2 and 2 gives 36.
    int thickness = across(sz, axis) > 0 ? across(sz, axis) : acrossSpace - acrossPads;
    thickness = ClampSize(std::min(roomAcross, thickness), across(it.minSize, axis), across(it.maxSize, axis));
    out[i].kind = LayoutPlacement::kFlow;
    out[i].rect = rect_on(axis, pos + leadPad,
                          place_across(inner, p, axis, options.crossAlign(it), thickness), length, thickness);
    // The next child starts after this one's trailing padding and the gap; its own leading padding
    // is added when it is placed.
    pos += length + leadPad + trailPad + childPadding;
    remaining -= length + trailPad + childPadding;
  }
  return out;
}

FlowOptions VerticalFlow(int childPadding) {
  FlowOptions options;
  options.axis = FlowAxis::kVertical;
  options.childPadding = childPadding;
  options.crossAlign = ChildHorizontalAlign;
  return options;
}

std::vector<LayoutPlacement> LayoutVertical(const UiRect& inner, const std::vector<LayoutItem>& items, int childPadding,
                                            const MeasureFn& measure) {
  return LayoutFlow(inner, items, VerticalFlow(childPadding), measure);
}

FlowOptions HorizontalFlow(const HorizontalOptions& options) {
  FlowOptions flow;
  flow.axis = FlowAxis::kHorizontal;
  flow.childPadding = options.childPadding;
  flow.expandBalance = options.expandBalance;
  const FlowCrossAlign valign = ContainerVerticalAlign(options.valign);
  // The container's valign is mapped once and captured by value, so every child of a horizontal
  // flow shares it and the options stay usable after this returns.
  flow.crossAlign = [valign](const LayoutItem&) { return valign; };
  return flow;
}

std::vector<LayoutPlacement> LayoutHorizontal(const UiRect& inner, const std::vector<LayoutItem>& items,
                                              const HorizontalOptions& options, const MeasureFn& measure) {
  return LayoutFlow(inner, items, HorizontalFlow(options), measure);
}

FlowCrossAlign ChildHorizontalAlign(const LayoutItem& item) {
  if (item.align == kPlaceCenter) return FlowCrossAlign::kCentre;
  if (item.align == kPlaceRight) return FlowCrossAlign::kEnd;
  return FlowCrossAlign::kStart;
}

FlowCrossAlign ContainerVerticalAlign(unsigned valign) {
  if (valign == kPlaceVCenter) return FlowCrossAlign::kCentre;
  if (valign == kPlaceBottom) return FlowCrossAlign::kEnd;
  return FlowCrossAlign::kStart;
}

UiRect TabChildRect(const UiRect& inner, const LayoutItem& item, const std::function<UiSize(UiSize)>& measure) {
  const UiRect rc = DeflateRect(inner, item.padding);
  // Measured against the padded area; 0 in either dimension means the whole padded width or
  // height, not below 0.
  const UiSize sz = measure(make_size(RectWidth(rc), RectHeight(rc)));
  int cx = sz.cx == 0 ? std::max(0, RectWidth(rc)) : sz.cx;
  int cy = sz.cy == 0 ? std::max(0, RectHeight(rc)) : sz.cy;
  cx = ClampSize(cx, item.minSize.cx, item.maxSize.cx);
  cy = ClampSize(cy, item.minSize.cy, item.maxSize.cy);
  return make_rect(rc.left, rc.top, cx, cy);
}

// length × fraction truncated toward zero; a fraction out of all proportion stays in int range.
static int64_t part_of(int length, double fraction) {
  const double v = static_cast<double>(length) * fraction;
  if (!(v == v)) return 0;  // NaN
  // Limits are checked in double before converting, since turning an out-of-range double into an
  // integer is undefined behaviour.
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int64_t>(v);
}

static int saturate(int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

UiRect PlaceFloat(const UiRect& parent, const UiSize& fixedXY, const UiSize& size, unsigned align,
                  const UiFloatPercent& percent) {
  const int pw = RectWidth(parent);
  const int ph = RectHeight(parent);
  // Non-zero align bits ignore the percents; on each axis the centre bit is tested before the
  // far-edge bit, and with neither the fixed offset is used.
  if (align != 0) {
    int x = fixedXY.cx;
    if (align & kPlaceCenter)
      x = (pw - size.cx) / 2;
    else if (align & kPlaceRight)
      x = pw - size.cx;
    int y = fixedXY.cy;
    if (align & kPlaceVCenter)
      y = (ph - size.cy) / 2;
    else if (align & kPlaceBottom)
      y = ph - size.cy;
    return make_rect(parent.left + x, parent.top + y, size.cx, size.cy);
  }
  UiRect r;
  // part_of returns int64_t, so each sum is formed in 64 bits before saturating. Parent
  // 0,0,200,100 with percents 0.5,0,1,1, fixed 10,0 and size 0,0 gives 110,0,210,100.
  r.left = saturate(parent.left + part_of(pw, percent.left) + fixedXY.cx);
  r.top = saturate(parent.top + part_of(ph, percent.top) + fixedXY.cy);
  r.right = saturate(parent.left + part_of(pw, percent.right) + size.cx + fixedXY.cx);
  r.bottom = saturate(parent.top + part_of(ph, percent.bottom) + size.cy + fixedXY.cy);
  return r;
}

UiRect CentreInParent(const UiRect& rect, const UiRect& parent, bool horizontal, bool vertical) {
  UiRect r = rect;
  if (horizontal) {
    const int w = RectWidth(rect);
    // The width is kept and the halves truncate: parent 0–101 and width 20 give left 50 − 10 = 40,
    // right 60.
    r.left = parent.left + RectWidth(parent) / 2 - w / 2;
    r.right = r.left + w;
  }
  if (vertical) {
    const int h = RectHeight(rect);
    r.top = parent.top + RectHeight(parent) / 2 - h / 2;
    r.bottom = r.top + h;
  }
  return r;
}

// Each word clears the other bits of its own axis and sets its own; "left" and "top" only clear,
// and "nullptr" clears all.
static unsigned apply_align_word(UiStringView word, unsigned bits) {
  if (EqualsIgnoreAsciiCase(word, VELUI_TEXT("nullptr"))) return 0;
  if (EqualsIgnoreAsciiCase(word, VELUI_TEXT("left"))) return bits & ~(kPlaceCenter | kPlaceRight);
  if (EqualsIgnoreAsciiCase(word, VELUI_TEXT("center"))) return (bits & ~kPlaceRight) | kPlaceCenter;
  if (EqualsIgnoreAsciiCase(word, VELUI_TEXT("right"))) return (bits & ~kPlaceCenter) | kPlaceRight;
  if (EqualsIgnoreAsciiCase(word, VELUI_TEXT("top"))) return bits & ~(kPlaceVCenter | kPlaceBottom);
  if (EqualsIgnoreAsciiCase(word, VELUI_TEXT("vcenter"))) return (bits & ~kPlaceBottom) | kPlaceVCenter;
  if (EqualsIgnoreAsciiCase(word, VELUI_TEXT("bottom"))) return (bits & ~kPlaceVCenter) | kPlaceBottom;
  return bits;
}

unsigned ParseFloatAlign(UiStringView text, unsigned current) {
  unsigned bits = current;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = pos;
    while (end < text.size() && text[end] != ',' && text[end] != ' ') ++end;
    // Doubled separators give empty pieces, which are skipped; later words win on their axis, so
    // "left,right" from 0 gives 2 and "center bottom" gives 9.
    if (end > pos) bits = apply_align_word(text.substr(pos, end - pos), bits);
    pos = end + 1;
  }
  return bits;
}

}  // namespace VelUI
