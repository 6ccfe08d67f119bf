// attrvalue_test.cpp - skin attribute values: integers, lists, id lists, decimal lists, colours, booleans,
// attribute lists.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <utility>
#include <vector>

#include "attrvalue.h"

namespace VelUI {
// Gtest finds this PrintTo through argument-dependent lookup on VelUI, so a failed rectangle
// comparison prints the four edges instead of raw bytes.
static void PrintTo(const UiRect& r, std::ostream* os) {
  *os << r.left << "," << r.top << "," << r.right << "," << r.bottom;
}
}  // namespace VelUI

using VelUI::AttributeList;
using VelUI::UiRect;
using VelUI::UiString;
using VelUI::UiStringView;

// The cases show how ParseInt works. Only a single leading "-" counts as a sign; "+" and a leading
// space give 0. Digits are read up to the first non-digit. Values beyond the int range saturate,
// so "2147483648" reads as INT_MAX and "-2147483649" as INT_MIN.
TEST(AttrValue, Integers) {
  struct Case {
    const VelUI::UiChar* text;
    int value;
  } cases[] = {
      {VELUI_TEXT(""), 0},
      {VELUI_TEXT("0"), 0},
      {VELUI_TEXT("42"), 42},
      {VELUI_TEXT("-42"), -42},
      {VELUI_TEXT("-"), 0},
      {VELUI_TEXT("--5"), 0},
      {VELUI_TEXT("12abc"), 12},
      {VELUI_TEXT("5-3"), 5},
      {VELUI_TEXT("abc"), 0},
      {VELUI_TEXT("+5"), 0},
      {VELUI_TEXT(" 5"), 0},
      {VELUI_TEXT("007"), 7},
      {VELUI_TEXT("2147483647"), INT_MAX},
      {VELUI_TEXT("2147483648"), INT_MAX},
      {VELUI_TEXT("99999999999999999999999"), INT_MAX},
      {VELUI_TEXT("-2147483648"), INT_MIN},
      {VELUI_TEXT("-2147483649"), INT_MIN},
      {VELUI_TEXT("-99999999999999999999999"), INT_MIN},
  };
  // The text is streamed after each expectation so a failure names the case that broke.
  for (const Case& c : cases) EXPECT_EQ(VelUI::ParseInt(c.text), c.value) << UiString(c.text);
}

// The view covers only "12" of "1234". ParseInt must stop at the view's end rather than at the
// string's terminator, or it would answer 1234.
TEST(AttrValue, IntegerStopsAtTheEndOfItsView) {
  const UiString text = VELUI_TEXT("1234");
  EXPECT_EQ(VelUI::ParseInt(UiStringView(text).substr(0, 2)), 12);
}

// ParseIntList returns how many fields it started and parses each field like ParseInt. In "1, 2, 3
// ,4", the space after 3 ends the third field. The fourth field therefore starts at the comma, is
// empty and reads 0, and the limit of 4 means "4" is never read.
TEST(AttrValue, IntegerLists) {
  struct Case {
    const VelUI::UiChar* text;
    int fields;
    int values[4];
  } cases[] = {
      {VELUI_TEXT("0,1,14,15"), 4, {0, 1, 14, 15}},
      {VELUI_TEXT("-38,0,-1,34"), 4, {-38, 0, -1, 34}},
      {VELUI_TEXT("1;2 3x4"), 4, {1, 2, 3, 4}},
      {VELUI_TEXT("1,2,3,4,5"), 4, {1, 2, 3, 4}},
      // Short lists leave the rest 0.
      {VELUI_TEXT("1,2"), 2, {1, 2, 0, 0}},
      {VELUI_TEXT("1,2,"), 2, {1, 2, 0, 0}},
      {VELUI_TEXT(""), 0, {0, 0, 0, 0}},
      // One character ends a field: a second one is an empty field.
      {VELUI_TEXT("1,,2"), 3, {1, 0, 2, 0}},
      {VELUI_TEXT("1, 2, 3 ,4"), 4, {1, 2, 3, 0}},
      // "-" belongs to the field; only a leading one is a sign.
      {VELUI_TEXT("1-2,3"), 2, {1, 3, 0, 0}},
      {VELUI_TEXT("-,5"), 2, {0, 5, 0, 0}},
      {VELUI_TEXT("99999999999,-99999999999"), 2, {INT_MAX, INT_MIN, 0, 0}},
  };
  for (const Case& c : cases) {
    // Every slot starts at 7, so the expected zeros prove the parser writes all four slots,
    // including those no field reached.
    int out[4] = {7, 7, 7, 7};
    EXPECT_EQ(VelUI::ParseIntList(c.text, out, 4), c.fields) << UiString(c.text);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.values[i]) << UiString(c.text) << " field " << i;
  }
}

// The view "1,2" stops before ",3,4", so right and bottom must stay 0 even though the underlying
// string goes on.
TEST(AttrValue, ListNeverReadsPastItsView) {
  const UiString text = VELUI_TEXT("1,2,3,4");
  const UiRect r = VelUI::ParseRect(UiStringView(text).substr(0, 3));
  EXPECT_EQ(r, (UiRect{1, 2, 0, 0}));
}

// ParseSize takes the first two numbers as cx and cy; with only "16" given, cy is left 0.
TEST(AttrValue, RectAndSize) {
  EXPECT_EQ(VelUI::ParseRect(VELUI_TEXT("260,0,520,46")), (UiRect{260, 0, 520, 46}));
  const VelUI::UiSize size = VelUI::ParseSize(VELUI_TEXT("600,400"));
  EXPECT_EQ(size.cx, 600);
  EXPECT_EQ(size.cy, 400);
  EXPECT_EQ(VelUI::ParseSize(VELUI_TEXT("16")).cy, 0);
}

// From the cases, ParseColor skips at most one "#", then an optional "0x" or "0X", and reads hex
// digits up to the first other character, so "#12zz34" is 0x12. A second "#" or a "-" gives 0.
// More than 32 bits of value saturate at 0xFFFFFFFF.
TEST(AttrValue, Colours) {
  struct Case {
    const VelUI::UiChar* text;
    uint32_t value;
  } cases[] = {
      {VELUI_TEXT("#FF102030"), 0xFF102030u},
      {VELUI_TEXT("FF102030"), 0xFF102030u},
      {VELUI_TEXT("#ff10a0b0"), 0xFF10A0B0u},
      {VELUI_TEXT("#00000000"), 0u},
      {VELUI_TEXT("#FFFFFFFF"), 0xFFFFFFFFu},
      {VELUI_TEXT("0xFF000000"), 0xFF000000u},
      {VELUI_TEXT("#0XFF000000"), 0xFF000000u},
      {VELUI_TEXT("#0x"), 0u},
      {VELUI_TEXT("#12zz34"), 0x12u},
      {VELUI_TEXT(""), 0u},
      {VELUI_TEXT("#"), 0u},
      {VELUI_TEXT("##12"), 0u},
      {VELUI_TEXT("-1"), 0u},
      // Beyond 32 bits: saturated.
      {VELUI_TEXT("#1FFFFFFFF"), 0xFFFFFFFFu},
      {VELUI_TEXT("#100000000"), 0xFFFFFFFFu},
      {VELUI_TEXT("#FFFFFFFFFFFFFFFFFFFFFFFF"), 0xFFFFFFFFu},
  };
  for (const Case& c : cases) EXPECT_EQ(VelUI::ParseColor(c.text), c.value) << UiString(c.text);
}

// Only the exact lowercase words false, off, no and cancel, the text "0", and empty text read as
// false. Anything else is true, including "FALSE", "No", "0 " and "00".
TEST(AttrValue, Booleans) {
  struct Case {
    const VelUI::UiChar* text;
    bool value;
  } cases[] = {
      {VELUI_TEXT("true"), true},    {VELUI_TEXT("on"), true},       {VELUI_TEXT("yes"), true},
      {VELUI_TEXT("ok"), true},      {VELUI_TEXT("1"), true},        {VELUI_TEXT("false"), false},
      {VELUI_TEXT("off"), false},    {VELUI_TEXT("no"), false},      {VELUI_TEXT("cancel"), false},
      {VELUI_TEXT("0"), false},      {VELUI_TEXT(""), false},        {VELUI_TEXT("maybe"), true},
      {VELUI_TEXT("FALSE"), true},   {VELUI_TEXT("No"), true},       {VELUI_TEXT("0 "), true},
      {VELUI_TEXT("00"), true},      {VELUI_TEXT("falsey"), true},
  };
  for (const Case& c : cases) EXPECT_EQ(VelUI::ParseBool(c.text), c.value) << UiString(c.text);
}

// The result is ordered by name, not by input order: "dest" sorts before "dest125", and "source"
// before "source125". It is also looked up by name with at().
TEST(AttrValue, AttributeListsInNameOrder) {
  const AttributeList pairs = VelUI::ParseAttributeList(
      VELUI_TEXT("source125='0,0,18,18' dest='0,1,14,15' source=\"0,0,14,14\" dest125='1' file='a.png'"));
  const UiString order[] = {VELUI_TEXT("dest"), VELUI_TEXT("dest125"), VELUI_TEXT("file"), VELUI_TEXT("source"),
                            VELUI_TEXT("source125")};
  ASSERT_EQ(pairs.size(), 5u);
  size_t i = 0;
  // The size assertion above guarantees order has an entry for every i reached here.
  for (const auto& pair : pairs) EXPECT_EQ(pair.first, order[i++]);
  EXPECT_EQ(pairs.at(VELUI_TEXT("source")), VELUI_TEXT("0,0,14,14"));
}

// Values may be quoted with ', " or &quot;, and each must end with the quote it opened with.
// Spaces around "=" and between pairs are optional. Duplicate names keep the last value. "A" sorts
// before "a" because names compare by character code. Malformed text stops the parse but keeps the
// pairs already read.
TEST(AttrValue, AttributeLists) {
  using Pairs = std::vector<std::pair<UiString, UiString>>;
  struct Case {
    const VelUI::UiChar* text;
    Pairs pairs;
  } cases[] = {
      {VELUI_TEXT("a='1' b=\"2\""), {{VELUI_TEXT("a"), VELUI_TEXT("1")}, {VELUI_TEXT("b"), VELUI_TEXT("2")}}},
      {VELUI_TEXT("  a = '1'\tb='2'  "), {{VELUI_TEXT("a"), VELUI_TEXT("1")}, {VELUI_TEXT("b"), VELUI_TEXT("2")}}},
      {VELUI_TEXT("a='1'b='2'"), {{VELUI_TEXT("a"), VELUI_TEXT("1")}, {VELUI_TEXT("b"), VELUI_TEXT("2")}}},
      // The other quote and "=" are plain text inside a value.
      {VELUI_TEXT("t=\"it's\" u='say \"x=1\"'"),
       {{VELUI_TEXT("t"), VELUI_TEXT("it's")}, {VELUI_TEXT("u"), VELUI_TEXT("say \"x=1\"")}}},
      {VELUI_TEXT("file=&quot;a.png&quot; t='&quot;q&quot;'"),
       {{VELUI_TEXT("file"), VELUI_TEXT("a.png")}, {VELUI_TEXT("t"), VELUI_TEXT("\"q\"")}}},
      {VELUI_TEXT("a=''"), {{VELUI_TEXT("a"), VELUI_TEXT("")}}},
      // The later value of a name wins.
      {VELUI_TEXT("a='1' a='2'"), {{VELUI_TEXT("a"), VELUI_TEXT("2")}}},
      // Case is part of the name.
      {VELUI_TEXT("a='1' A='2'"), {{VELUI_TEXT("A"), VELUI_TEXT("2")}, {VELUI_TEXT("a"), VELUI_TEXT("1")}}},
      // Malformed text ends the list with what was read.
      {VELUI_TEXT("Image/Logo.png"), {}},
      {VELUI_TEXT(""), {}},
      {VELUI_TEXT("a='1' b"), {{VELUI_TEXT("a"), VELUI_TEXT("1")}}},
      {VELUI_TEXT("a='1' b=2 c='3'"), {{VELUI_TEXT("a"), VELUI_TEXT("1")}}},
      {VELUI_TEXT("a='1' b="), {{VELUI_TEXT("a"), VELUI_TEXT("1")}}},
      {VELUI_TEXT("a='1' b='2"), {{VELUI_TEXT("a"), VELUI_TEXT("1")}}},
      {VELUI_TEXT("a='1' b=\"2'"), {{VELUI_TEXT("a"), VELUI_TEXT("1")}}},
      {VELUI_TEXT("a=&quot;1"), {}},
  };
  for (const Case& c : cases) {
    const AttributeList pairs = VelUI::ParseAttributeList(c.text);
    // The map is copied into a vector so that the comparison checks order as well as content.
    EXPECT_EQ(Pairs(pairs.begin(), pairs.end()), c.pairs) << UiString(c.text);
  }
}

// Dropping the last character removes the closing quote of b's value. b must therefore count as
// unterminated, proving the parser does not find that quote beyond the view.
TEST(AttrValue, AttributeListNeverReadsPastItsView) {
  const UiString text = VELUI_TEXT("a='1' b='2'");
  const AttributeList pairs = VelUI::ParseAttributeList(UiStringView(text).substr(0, text.size() - 1));
  EXPECT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs.count(VELUI_TEXT("b")), 0u);
}

// ParseFloatList returns how many numbers it started. Where no number can start, it stores 0 and
// moves one character on. So "x,y" reads x, then ",", then y, giving three zeros. In
// "1e2,2E-1,7e,8", the "e" after 7 acts as the separator, the fourth number starts at "," and
// reads 0, and the 8 is never read.
TEST(AttrValue, FloatListsNeverReadPastTheirText) {
  struct Case {
    const wchar_t* text;
    int started;
    double values[4];
  } cases[] = {
      {L"0.5,0.25,1,1", 4, {0.5, 0.25, 1, 1}},
      {L" 0.5, -1.5e1,+.25,3.", 4, {0.5, -15, 0.25, 3}},
      // An exponent mark without digits is not part of the number: it is the separator.
      {L"1e2,2E-1,7e,8", 4, {100, 0.2, 7, 0}},
      {L"0.5,0.5", 2, {0.5, 0.5, 0, 0}},
      {L"1,2,3,", 3, {1, 2, 3, 0}},
      {L"", 0, {0, 0, 0, 0}},
      // No number where one should start: it reads as 0 and the next starts one character on.
      {L"a,0.5,1,1", 4, {0, 0, 0.5, 1}},
      {L"x,y", 3, {0, 0, 0, 0}},
      {L"-,.,e1,5", 4, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The 9s prove that slots no number reached are set to 0.
    double out[4] = {9, 9, 9, 9};
    EXPECT_EQ(VelUI::ParseFloatList(c.text, out, 4), c.started) << c.text;
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(out[i], c.values[i]) << c.text << " #" << i;
  }
}

// The four numbers go to left, top, right and bottom in that order, and a negative value is kept
// as it is.
TEST(AttrValue, FloatPercentIsFourNumbers) {
  const VelUI::UiFloatPercent p = VelUI::ParseFloatPercent(VELUI_TEXT("0.5,0.25,1,-2"));
  EXPECT_DOUBLE_EQ(p.left, 0.5);
  EXPECT_DOUBLE_EQ(p.top, 0.25);
  EXPECT_DOUBLE_EQ(p.right, 1);
  EXPECT_DOUBLE_EQ(p.bottom, -2);
}

// Unlike ParseInt, ParseSpacedInt skips leading space, tab, vertical tab and form feed, and
// accepts "+". ParseIdList splits at commas and drops empty fields. A field holding only a space
// still gives one id, 0.
TEST(AttrValue, SpacedIntegersAndIdLists) {
  struct Number {
    const VelUI::UiChar* text;
    int value;
  } numbers[] = {
      {VELUI_TEXT(" 5"), 5},   {VELUI_TEXT("\t\v\f+7x"), 7}, {VELUI_TEXT(" -3"), -3},
      {VELUI_TEXT("+-4"), -4}, {VELUI_TEXT("++4"), 0},         {VELUI_TEXT(""), 0},
  };
  for (const Number& n : numbers) EXPECT_EQ(VelUI::ParseSpacedInt(n.text), n.value) << UiString(n.text);

  struct List {
    const VelUI::UiChar* text;
    std::vector<int> ids;
  } lists[] = {
      {VELUI_TEXT("1,2,3"), {1, 2, 3}},
      {VELUI_TEXT(" 1, +2 ,x"), {1, 2, 0}},
      // Empty fields are left out; a field of only spaces is one id, 0.
      {VELUI_TEXT(",,5,"), {5}},
      {VELUI_TEXT(" ,-9"), {0, -9}},
      {VELUI_TEXT(""), {}},
  };
  for (const List& l : lists) EXPECT_EQ(VelUI::ParseIdList(l.text), l.ids) << UiString(l.text);
}
