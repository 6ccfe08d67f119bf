// layoutmath_test.cpp - the layout arithmetic on its own: vertical and horizontal sharing with
// fixed, min and max sizes, float placement, centring, and the float align words.
#include "layoutmath.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

using VelUI::LayoutItem;
using VelUI::LayoutPlacement;
using VelUI::UiFloatPercent;
using VelUI::UiRect;
using VelUI::UiSize;

namespace VelUI {
// Readable rectangles in failure messages.
void PrintTo(const UiRect& r, std::ostream* os) {
  *os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}
}  // namespace VelUI

// The rectangle is built field by field, so the helpers depend on no particular member order of
// UiRect.
static UiRect rect(int l, int t, int r, int b) {
  UiRect u;
  u.left = l;
  u.top = t;
  u.right = r;
  u.bottom = b;
  return u;
}

static UiSize size(int cx, int cy) {
  UiSize s;
  s.cx = cx;
  s.cy = cy;
  return s;
}

// Placements that are not rectangles, as markers in the expected lists.
static const UiRect kFloated = rect(-2, -2, -2, -2);
// No case in these tests can produce an all -1 or all -2 rectangle, so the markers cannot be
// mistaken for real placements.
static const UiRect kSkipped = rect(-1, -1, -1, -1);

// A child as the layout sees it, and the size its MeasureSize answers.
struct Child {
  // item is what the layout functions receive, and wanted is what the measure callback answers for
  // this child.
  LayoutItem item;
  UiSize wanted;
  // Each setter returns *this so that a case can chain settings, as in stretch().Min(0, 200).
  Child& Min(int cx, int cy) {
    item.minSize = size(cx, cy);
    return *this;
  }
  Child& Max(int cx, int cy) {
    item.maxSize = size(cx, cy);
    return *this;
  }
  Child& Pad(int l, int t, int r, int b) {
    item.padding = rect(l, t, r, b);
    return *this;
  }
  Child& Align(unsigned align) {
    item.align = align;
    return *this;
  }
  // Natural changes only the measured answer and leaves the item without a fixed size.
  Child& Natural(int cx, int cy) {
    wanted = size(cx, cy);
    return *this;
  }
  Child& Float() {
    item.isFloat = true;
    return *this;
  }
  Child& Hidden() {
    item.visible = false;
    return *this;
  }
};

// A control's own MeasureSize answers its fixed size.
static Child fixed(int cx, int cy) {
  // Both the fixed size and the measured answer get the same value.
  Child c;
  c.item.fixed = size(cx, cy);
  c.wanted = size(cx, cy);
  return c;
}

// A fixed size of 0 on an axis leaves that axis to the share of free room, as the stretching cases
// show.
static Child stretch() { return fixed(0, 0); }

// Flow placements keep their rectangle, and other kinds become the markers. One vector comparison
// then checks both kind and position.
static std::vector<UiRect> as_rects(const std::vector<LayoutPlacement>& placed) {
  std::vector<UiRect> rects;
  for (const LayoutPlacement& p : placed)
    rects.push_back(p.kind == LayoutPlacement::kFlow    ? p.rect
                    : p.kind == LayoutPlacement::kFloat ? kFloated
                                                        : kSkipped);
  return rects;
}

// The items keep the order of the children, so the index the measure callback receives selects
// children[i].
static std::vector<LayoutItem> items_of(const std::vector<Child>& children) {
  std::vector<LayoutItem> items;
  for (const Child& c : children) items.push_back(c.item);
  return items;
}

// A worked case: 300 high minus a fixed 50 leaves 250, split 125 each, giving 50..175 and
// 175..300. With 101 for three children, each gets 33 and the last ends at the inner bottom. If
// the fixed children need 120 of 100, the stretching child gets 0 and the last child runs past to
// 120.
TEST(LayoutMath, VerticalSharesTheFreeHeight) {
  struct Case {
    const char* what;
    UiRect inner;
    int childPadding;
    std::vector<Child> children;
    // Child padding and paddings: the 40-high child sits at 10..50 inside its 5,10,5,10 padding.
    // The next child starts at 50 + 10 (its bottom padding) + 10 (child padding) = 70. Alignment
    // within inner 10..110: align 1 centres a 50-wide child at 35. Align 2 puts its right edge 5
    // from the inner right, at 55..105. Align 5 is neither, so it is left plus padding 3, giving
    // 13.
    std::vector<UiRect> expected;
  } cases[] = {
      {"fixed, then two stretching children",
       rect(0, 0, 200, 300),
       0,
       {fixed(0, 50), stretch(), stretch()},
       {rect(0, 0, 200, 50), rect(0, 50, 200, 175), rect(0, 175, 200, 300)}},
      {"min height of a stretching child",
       rect(0, 0, 200, 300),
       0,
       {stretch().Min(0, 200), stretch()},
       {rect(0, 0, 200, 200), rect(0, 200, 200, 300)}},
      {"max height of a stretching child",
       rect(0, 0, 200, 300),
       0,
       {stretch().Max(9999, 60), stretch()},
       {rect(0, 0, 200, 60), rect(0, 60, 200, 300)}},
      {"fixed height above the max",
       rect(0, 0, 200, 300),
       0,
       {fixed(0, 500).Max(9999, 80), stretch()},
       {rect(0, 0, 200, 80), rect(0, 80, 200, 300)}},
      {"paddings and child padding",
       rect(0, 0, 100, 200),
       10,
       {fixed(0, 40).Pad(5, 10, 5, 10), stretch()},
       {rect(5, 10, 95, 50), rect(0, 70, 100, 200)}},
      {"max width 100 against natural or fixed width 300",
       rect(0, 0, 400, 100),
       0,
       {stretch().Natural(300, 20).Max(100, 9999), fixed(300, 20).Max(100, 9999)},
       {rect(0, 0, 100, 20), rect(0, 20, 100, 40)}},
      {"align exactly center, exactly right, else left",
       rect(10, 0, 110, 100),
       0,
       {fixed(50, 10).Align(1), fixed(50, 10).Align(2).Pad(0, 0, 5, 0), fixed(50, 10).Align(5).Pad(3, 0, 0, 0)},
       {rect(35, 0, 85, 10), rect(55, 10, 105, 20), rect(13, 20, 63, 30)}},
      {"float and hidden children take no room",
       rect(0, 0, 200, 300),
       0,
       {fixed(0, 50).Float(), stretch().Hidden(), stretch()},
       {kFloated, kSkipped, rect(0, 0, 200, 300)}},
      {"101 pixels, three stretching: no balancing, the last takes the rest",
       rect(0, 0, 10, 101),
       0,
       {stretch(), stretch(), stretch()},
       {rect(0, 0, 10, 33), rect(0, 33, 10, 66), rect(0, 66, 10, 101)}},
      {"too little room: the stretching child gets nothing",
       rect(0, 0, 100, 100),
       0,
       {fixed(0, 80), stretch(), fixed(0, 40)},
       {rect(0, 0, 100, 80), rect(0, 80, 100, 80), rect(0, 80, 100, 120)}},
  };
  for (const Case& c : cases) {
    // The callback ignores the offered size and answers each child's wanted size.
    const auto placed = VelUI::LayoutVertical(c.inner, items_of(c.children), c.childPadding,
                                              [&](size_t i, UiSize) { return c.children[i].wanted; });
    EXPECT_EQ(as_rects(placed), c.expected) << c.what;
  }
}

// The three option values are, as the cases use them: the child padding, a vertical align (4
// centres, 8 bottoms) and whether to balance the remainder. Balanced, 101 over three gives 34, 34,
// 33. Unbalanced, it gives 33, 33, 35. Around a fixed 10, the free 95 splits into 32, 32, 31.
TEST(LayoutMath, HorizontalSharesTheFreeWidth) {
  struct Case {
    const char* what;
    UiRect inner;
    VelUI::HorizontalOptions options;
    std::vector<Child> children;
    std::vector<UiRect> expected;
  } cases[] = {
      {"fixed, then two stretching children",
       rect(0, 0, 300, 50),
       {},
       {fixed(100, 0), stretch(), stretch()},
       {rect(0, 0, 100, 50), rect(100, 0, 200, 50), rect(200, 0, 300, 50)}},
      {"min width",
       rect(0, 0, 300, 50),
       {},
       {stretch().Min(200, 0), stretch()},
       {rect(0, 0, 200, 50), rect(200, 0, 300, 50)}},
      {"max width",
       rect(0, 0, 300, 50),
       {},
       {stretch().Max(50, 9999), stretch()},
       {rect(0, 0, 50, 50), rect(50, 0, 300, 50)}},
      {"child padding and paddings",
       rect(0, 0, 300, 50),
       {10, 0, false},
       {fixed(50, 0), stretch().Pad(5, 0, 5, 0)},
       {rect(0, 0, 50, 50), rect(65, 0, 295, 50)}},
      {"valign vcenter", rect(0, 0, 300, 50), {0, 4, false}, {fixed(20, 20)}, {rect(0, 15, 20, 35)}},
      {"valign bottom", rect(0, 0, 300, 50), {0, 8, false}, {fixed(20, 20).Pad(0, 0, 0, 4)}, {rect(0, 26, 20, 46)}},
      {"valign top", rect(0, 0, 300, 50), {0, 0, false}, {fixed(20, 20).Pad(0, 3, 0, 0)}, {rect(0, 3, 20, 23)}},
      {"101 pixels, three stretching, balanced",
       rect(0, 0, 101, 10),
       {0, 0, true},
       {stretch(), stretch(), stretch()},
       {rect(0, 0, 34, 10), rect(34, 0, 68, 10), rect(68, 0, 101, 10)}},
      {"101 pixels, three stretching, the last takes the rest",
       rect(0, 0, 101, 10),
       {0, 0, false},
       {stretch(), stretch(), stretch()},
       {rect(0, 0, 33, 10), rect(33, 0, 66, 10), rect(66, 0, 101, 10)}},
      {"balanced around a fixed child",
       rect(0, 0, 105, 10),
       {0, 0, true},
       {stretch(), fixed(10, 0), stretch(), stretch()},
       {rect(0, 0, 32, 10), rect(32, 0, 42, 10), rect(42, 0, 74, 10), rect(74, 0, 105, 10)}},
  };
  for (const Case& c : cases) {
    // As in the vertical test, the measured size comes from the child's wanted size.
    const auto placed = VelUI::LayoutHorizontal(c.inner, items_of(c.children), c.options,
                                                [&](size_t i, UiSize) { return c.children[i].wanted; });
    EXPECT_EQ(as_rects(placed), c.expected) << c.what;
  }
}

// The measure callback is called twice per child, four times in all, and the calls at indexes 2
// and 3 are the second pass.
TEST(LayoutMath, MeasureSeesTheRoomLeft) {
  // The second pass offers each child what is left of the height, capped by its fixed size.
  std::vector<UiSize> offered;
  VelUI::LayoutVertical(rect(0, 0, 100, 100), items_of({fixed(0, 30).Pad(0, 5, 0, 0), stretch().Pad(4, 0, 6, 0)}), 0,
                        [&](size_t i, UiSize available) {
                          offered.push_back(available);
                          return i == 0 ? size(0, 30) : size(0, 0);
                        });
  // Child 0 is offered the full width 100 and a height capped at its fixed 30. Child 1 is offered
  // 100 - 4 - 6 = 90 wide and 100 - 5 - 30 = 65 high.
  ASSERT_EQ(offered.size(), 4u);
  EXPECT_EQ(offered[2], size(100, 30));
  EXPECT_EQ(offered[3], size(90, 65));
}

// StackChildRect caps the width at maxSize: 5 + 50 gives right 55. TabChildRect takes the parent
// minus the padding and uses a non-zero measured width, so 10 + 30 gives 40. A minSize height of
// 100 is kept even though it runs past the parent, to 110.
TEST(LayoutMath, StackAndTabChildren) {
  LayoutItem capped;
  capped.maxSize = size(50, 9999);
  EXPECT_EQ(VelUI::StackChildRect(rect(5, 5, 105, 55), capped), rect(5, 5, 55, 55));

  LayoutItem page;
  page.padding = rect(10, 10, 10, 10);
  EXPECT_EQ(VelUI::TabChildRect(rect(0, 0, 100, 100), page, [](UiSize) { return size(0, 0); }), rect(10, 10, 90, 90));
  EXPECT_EQ(VelUI::TabChildRect(rect(0, 0, 100, 100), page, [](UiSize) { return size(30, 0); }), rect(10, 10, 40, 90));
  page.minSize = size(0, 100);
  EXPECT_EQ(VelUI::TabChildRect(rect(0, 0, 100, 100), page, [](UiSize) { return size(0, 0); }), rect(10, 10, 90, 110));
}

// Align bits as the cases name them: 1 centre, 2 right, 4 vcenter, 8 bottom. Right puts a 38-wide
// child at 550 - 38 = 512. Percents are multiplied by the parent size and truncated: 0.5 * 101 =
// 50.5 becomes 50, and adding 10 + 1 gives 61. A negative -50.5 truncates toward zero, to -50.
// 1e300 saturates the left edge at INT_MAX.
TEST(LayoutMath, FloatPlacement) {
  const auto percent = [](double l, double t, double r, double b) {
    UiFloatPercent p;
    p.left = l;
    p.top = t;
    p.right = r;
    p.bottom = b;
    return p;
  };
  struct Case {
    const char* what;
    UiRect parent;
    UiSize xy, child;
    unsigned align;
    UiFloatPercent percent;
    UiRect expected;
  } cases[] = {
      {"right and vcenter in the path row",
       rect(50, 240, 550, 274),
       size(0, 0),
       size(38, 34),
       2 | 4,
       {},
       rect(512, 240, 550, 274)},
      {"center keeps the fixed y", rect(0, 0, 100, 50), size(7, 9), size(20, 10), 1, {}, rect(40, 9, 60, 19)},
      {"bottom keeps the fixed x", rect(0, 0, 100, 50), size(5, 0), size(20, 10), 8, {}, rect(5, 40, 25, 50)},
      {"caption row by its position", rect(0, 0, 600, 460), size(0, 10), size(600, 24), 0, {}, rect(0, 10, 600, 34)},
      {"percents truncated, plus the position", rect(10, 20, 111, 121), size(1, 2), size(10, 10), 0,
       percent(0.5, 0.25, 0.5, 0.25), rect(61, 47, 71, 57)},
      {"negative percent truncated toward zero", rect(0, 0, 101, 101), size(0, 0), size(10, 10), 0,
       percent(-0.5, 0, 0, 0), rect(-50, 0, 10, 10)},
      {"a percent out of all proportion saturates", rect(10, 0, 110, 100), size(0, 0), size(10, 10), 0,
       percent(1e300, 0, 0, 0), rect(INT_MAX, 0, 20, 10)},
  };
  // Each case's description is printed when its rectangle differs.
  for (const Case& c : cases)
    EXPECT_EQ(VelUI::PlaceFloat(c.parent, c.xy, c.child, c.align, c.percent), c.expected) << c.what;
}

// The expected values fit the parent's midpoint minus half the child's size, both halves
// truncated. For example, (0 + 101) / 2 = 50 minus 25 gives 25, and (0 + 20) / 2 = 10 minus 11 / 2
// = 5 gives 5. A child wider than the parent is left where it is.
TEST(LayoutMath, CentringUsesTheWholeParent) {
  struct Case {
    UiRect child, parent;
    bool horizontal, vertical;
    UiRect expected;
  } cases[] = {
      {rect(0, 240, 260, 286), rect(0, 240, 600, 286), true, false, rect(170, 240, 430, 286)},
      {rect(0, 0, 16, 16), rect(0, 10, 600, 34), false, true, rect(0, 14, 16, 30)},
      {rect(0, 0, 50, 10), rect(0, 0, 101, 11), true, true, rect(25, 0, 75, 10)},
      {rect(0, 0, 51, 11), rect(0, 0, 100, 20), true, true, rect(25, 5, 76, 16)},
      {rect(3, 4, 53, 14), rect(0, 0, 101, 11), false, false, rect(3, 4, 53, 14)},
      {rect(0, 0, 300, 10), rect(100, 0, 200, 10), true, false, rect(0, 0, 300, 10)},
  };
  for (const Case& c : cases) EXPECT_EQ(VelUI::CentreInParent(c.child, c.parent, c.horizontal, c.vertical), c.expected);
}

// Words are split at commas or spaces and compared without case. Each word replaces only its own
// axis in the current bits. For example, "left" on 6 clears the right bit and keeps vcenter,
// giving 4. "top" on 13 keeps only the centre bit, giving 1. "vcenter" on 9 swaps bottom for
// vcenter, giving 5. Unknown words and empty text keep the current value.
TEST(LayoutMath, FloatAlignWords) {
  struct Case {
    const wchar_t* text;
    unsigned current, expected;
  } cases[] = {
      {L"right,vcenter", 0, 6}, {L"center bottom", 0, 9}, {L"RIGHT", 1, 2},   {L"left", 6, 4},    {L"top", 13, 1},
      {L"nullptr", 15, 0},      {L"center,right", 0, 2},  {L"bogus,,", 5, 5}, {L"vcenter", 9, 5}, {L"", 6, 6},
  };
  for (const Case& c : cases) EXPECT_EQ(VelUI::ParseFloatAlign(c.text, c.current), c.expected) << c.text;
}
