// layoutmath.cpp - sharing, clamping, float placement and centring for the layout containers.
#include "layoutmath.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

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

UiRect StackChildRect(const UiRect& inner, const LayoutItem& item) {
  const int cx = ClampSize(RectWidth(inner), item.minSize.cx, item.maxSize.cx);
  const int cy = ClampSize(RectHeight(inner), item.minSize.cy, item.maxSize.cy);
  return make_rect(inner.left, inner.top, cx, cy);
}

namespace {

// The first pass of a flow layout: what the fixed children take along the axis and how many
// children share the rest.
struct FlowTotals {
  int fixed = 0;
  int adjustables = 0;
  int count = 0;
};

bool flows(const LayoutItem& item) { return item.visible && !item.isFloat; }

std::vector<LayoutPlacement> float_or_skip(const std::vector<LayoutItem>& items) {
  std::vector<LayoutPlacement> out(items.size());
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].visible && items[i].isFloat) out[i].kind = LayoutPlacement::kFloat;
  return out;
}

}  // namespace

static FlowTotals measure_vertical(const UiRect& inner, const std::vector<LayoutItem>& items, int childPadding,
                                   const MeasureFn& measure) {
  const int width = RectWidth(inner);
  const int height = RectHeight(inner);
  FlowTotals t;
  for (size_t i = 0; i < items.size(); ++i) {
    const LayoutItem& it = items[i];
    if (!flows(it)) continue;
    const UiRect& p = it.padding;
    const UiSize room = make_size(room_along(it.fixed.cx, it.maxSize.cx, width - p.left - p.right),
                                  room_along(it.fixed.cy, it.maxSize.cy, height));
    UiSize sz = measure(i, room);
    if (sz.cy == 0)
      ++t.adjustables;
    else
      sz.cy = ClampSize(sz.cy, it.minSize.cy, it.maxSize.cy);
    t.fixed += p.top + p.bottom + sz.cy;
    ++t.count;
  }
  if (t.count > 0) t.fixed += (t.count - 1) * childPadding;
  return t;
}

static int place_x(const UiRect& inner, const UiRect& p, unsigned align, int cx) {
  if (align == kPlaceCenter) return (inner.left + inner.right) / 2 - cx / 2;
  if (align == kPlaceRight) return inner.right - cx - p.right;
  return inner.left + p.left;
}

std::vector<LayoutPlacement> LayoutVertical(const UiRect& inner, const std::vector<LayoutItem>& items, int childPadding,
                                            const MeasureFn& measure) {
  std::vector<LayoutPlacement> out = float_or_skip(items);
  const FlowTotals t = measure_vertical(inner, items, childPadding, measure);
  const int width = RectWidth(inner);
  const int height = RectHeight(inner);
  const int expand = t.adjustables > 0 ? std::max(0, (height - t.fixed) / t.adjustables) : 0;

  int y = inner.top;
  int remaining = height;
  int remainingFixed = t.fixed;
  int adjustSeen = 0;
  bool first = true;
  for (size_t i = 0; i < items.size(); ++i) {
    const LayoutItem& it = items[i];
    if (!flows(it)) continue;
    const UiRect& p = it.padding;
    const int roomX = room_along(it.fixed.cx, it.maxSize.cx, width - p.left - p.right);
    remaining -= p.top;
    const int roomY = room_along(it.fixed.cy, it.maxSize.cy, remaining);
    remainingFixed -= p.top + p.bottom;
    if (!first) remainingFixed -= childPadding;
    first = false;
    const UiSize sz = measure(i, make_size(roomX, roomY));
    int cy;
    if (sz.cy != 0) {
      cy = ClampSize(sz.cy, it.minSize.cy, it.maxSize.cy);
      remainingFixed -= cy;
    } else {
      ++adjustSeen;
      cy = adjustSeen == t.adjustables ? std::max(0, remaining - p.bottom - remainingFixed) : expand;
      cy = ClampSize(cy, it.minSize.cy, it.maxSize.cy);
    }
    int cx = sz.cx > 0 ? sz.cx : width - p.left - p.right;
    cx = ClampSize(std::min(roomX, cx), it.minSize.cx, it.maxSize.cx);
    out[i].kind = LayoutPlacement::kFlow;
    out[i].rect = make_rect(place_x(inner, p, it.align, cx), y + p.top, cx, cy);
    y += cy + p.top + p.bottom + childPadding;
    remaining -= cy + p.bottom + childPadding;
  }
  return out;
}

static FlowTotals measure_horizontal(const UiRect& inner, const std::vector<LayoutItem>& items, int childPadding,
                                     const MeasureFn& measure) {
  const int width = RectWidth(inner);
  const int height = RectHeight(inner);
  FlowTotals t;
  for (size_t i = 0; i < items.size(); ++i) {
    const LayoutItem& it = items[i];
    if (!flows(it)) continue;
    const UiRect& p = it.padding;
    const UiSize room = make_size(room_along(it.fixed.cx, it.maxSize.cx, width),
                                  room_along(it.fixed.cy, it.maxSize.cy, height - p.top - p.bottom));
    UiSize sz = measure(i, room);
    if (sz.cx == 0)
      ++t.adjustables;
    else
      sz.cx = ClampSize(sz.cx, it.minSize.cx, it.maxSize.cx);
    t.fixed += p.left + p.right + sz.cx;
    ++t.count;
  }
  if (t.count > 0) t.fixed += (t.count - 1) * childPadding;
  return t;
}

static int place_y(const UiRect& inner, const UiRect& p, unsigned valign, int cy) {
  if (valign == kPlaceVCenter) return (inner.top + inner.bottom) / 2 - cy / 2;
  if (valign == kPlaceBottom) return inner.bottom - p.bottom - cy;
  return inner.top + p.top;
}

std::vector<LayoutPlacement> LayoutHorizontal(const UiRect& inner, const std::vector<LayoutItem>& items,
                                              const HorizontalOptions& options, const MeasureFn& measure) {
  std::vector<LayoutPlacement> out = float_or_skip(items);
  const int childPadding = options.childPadding;
  const FlowTotals t = measure_horizontal(inner, items, childPadding, measure);
  const int width = RectWidth(inner);
  const int height = RectHeight(inner);
  const int free = width - t.fixed;
  const int expand = t.adjustables > 0 ? std::max(0, free / t.adjustables) : 0;
  int remainder = (t.adjustables > 0 && free > 0) ? free % t.adjustables : 0;

  int x = inner.left;
  int remaining = width;
  int remainingFixed = t.fixed;
  int adjustSeen = 0;
  bool first = true;
  for (size_t i = 0; i < items.size(); ++i) {
    const LayoutItem& it = items[i];
    if (!flows(it)) continue;
    const UiRect& p = it.padding;
    const int roomY = room_along(it.fixed.cy, it.maxSize.cy, height - p.top - p.bottom);
    remaining -= p.left;
    const int roomX = room_along(it.fixed.cx, it.maxSize.cx, remaining);
    remainingFixed -= p.left + p.right;
    if (!first) remainingFixed -= childPadding;
    first = false;
    const UiSize sz = measure(i, make_size(roomX, roomY));
    int cx;
    if (sz.cx != 0) {
      cx = ClampSize(sz.cx, it.minSize.cx, it.maxSize.cx);
      remainingFixed -= cx;
    } else {
      ++adjustSeen;
      if (adjustSeen == t.adjustables) {
        cx = std::max(0, remaining - p.right - remainingFixed);
      } else {
        cx = expand;
        if (options.expandBalance && remainder > 0) {
          ++cx;
          --remainder;
        }
      }
      cx = ClampSize(cx, it.minSize.cx, it.maxSize.cx);
    }
    int cy = sz.cy > 0 ? sz.cy : height - p.top - p.bottom;
    cy = ClampSize(std::min(roomY, cy), it.minSize.cy, it.maxSize.cy);
    out[i].kind = LayoutPlacement::kFlow;
    out[i].rect = make_rect(x + p.left, place_y(inner, p, options.valign, cy), cx, cy);
    x += cx + p.left + p.right + childPadding;
    remaining -= cx + p.right + childPadding;
  }
  return out;
}

UiRect TabChildRect(const UiRect& inner, const LayoutItem& item, const std::function<UiSize(UiSize)>& measure) {
  const UiRect rc = DeflateRect(inner, item.padding);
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

static bool is_digit(UiChar c) { return c >= '0' && c <= '9'; }
static bool is_space(UiChar c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

static size_t skip_digits(UiStringView text, size_t pos) {
  while (pos < text.size() && is_digit(text[pos])) ++pos;
  return pos;
}

// One decimal number from pos; returns its end, or pos itself when there is none (value 0).
static size_t scan_number(UiStringView text, size_t pos, double* value) {
  *value = 0;
  size_t i = pos;
  while (i < text.size() && is_space(text[i])) ++i;
  const size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t intStart = i;
  i = skip_digits(text, i);
  size_t digits = i - intStart;
  if (i < text.size() && text[i] == '.') {
    const size_t fracStart = i + 1;
    const size_t fracEnd = skip_digits(text, fracStart);
    digits += fracEnd - fracStart;
    if (digits > 0) i = fracEnd;
  }
  if (digits == 0) return pos;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && is_digit(text[j])) i = skip_digits(text, j);
  }
  // Only ASCII digits, signs, "." and "e" are left in the span: a narrow copy for strtod.
  std::string narrow;
  narrow.reserve(i - start);
  for (size_t k = start; k < i; ++k) narrow.push_back(static_cast<char>(text[k]));
  *value = std::strtod(narrow.c_str(), nullptr);
  return i;
}

int ParseFloatList(UiStringView text, double* out, int count) {
  int started = 0;
  size_t pos = 0;
  for (int k = 0; k < count; ++k) {
    out[k] = 0;
    if (pos >= text.size()) continue;
    ++started;
    pos = scan_number(text, pos, &out[k]) + 1;
  }
  return started;
}

UiFloatPercent ParseFloatPercent(UiStringView text) {
  double v[4];
  ParseFloatList(text, v, 4);
  UiFloatPercent p;
  p.left = v[0];
  p.top = v[1];
  p.right = v[2];
  p.bottom = v[3];
  return p;
}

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
    if (end > pos) bits = apply_align_word(text.substr(pos, end - pos), bits);
    pos = end + 1;
  }
  return bits;
}

}  // namespace VelUI
