// textrules_test.cpp - the text engine's pure rules: one-character references, the middle
// ellipsis, alignment words.
#include "textrules.h"

#include <gtest/gtest.h>

using namespace VelUI;

// The cases show the parsing rules. At most four hex digits follow "&#x", so "&#x12345;" gives
// 0x1234. The semicolon is optional. The first reference in the text wins. A marker without hex
// digits gives 0. HasCharReference only looks for the marker, so "&#x" and "&#xZZ;" still count as
// having one.
TEST(CharReference, TakesUpToFourHexDigitsAfterTheMarker) {
  const struct {
    const wchar_t* text;
    unsigned code;
  } cases[] = {
      {L"&#xe601;", 0xE601},  {L"&#x41;", 0x41}, {L"&#x41 ", 0x41}, {L"&#x41; ", 0x41}, {L"ab&#x263A;cd", 0x263A},
      {L"&#x12345;", 0x1234}, {L"&#xZZ;", 0},    {L"no marker", 0}, {L"&#x", 0},        {L"&#x7;&#x8;", 0x7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseCharReference(c.text), c.code) << c.text;
    EXPECT_EQ(HasCharReference(c.text), std::wstring(c.text).find(L"&#x") != std::wstring::npos) << c.text;
  }
}

TEST(MiddleEllipsis, KeepsAsManyCharactersAsFitAroundTheMiddle) {
  // Ten units per character.
  const TextWidthFn width = [](const UiString& s) { return static_cast<int>(s.size()) * 10; };
  const struct {
    int max;
    const wchar_t* expected;
  } cases[] = {
      {100, L"abcdefghij"}, {200, L"abcdefghij"}, {90, L"abc...hij"}, {75, L"ab...ij"},
      {40, L"a..."},        {30, L"..."},         {10, L"..."},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortenMiddle(L"abcdefghij", c.max, width), c.expected) << c.max;
  EXPECT_EQ(ShortenMiddle(L"", 0, width), L"");
}

TEST(MiddleEllipsis, NeverSplitsASurrogatePair) {
  const TextWidthFn width = [](const UiString& s) { return static_cast<int>(s.size()) * 10; };
  // "a", U+1F600 as a pair, "bcd", U+1F600, "e"
  const std::wstring text =
      L"a\xD83D\xDE00"
      L"bcd\xD83D\xDE00"
      L"e";
  // Every cut for maximum widths 30 to 90 must keep each high surrogate directly followed by a low
  // one, and each low surrogate directly preceded by a high one.
  for (int max = 30; max <= 90; max += 10) {
    const std::wstring cut = ShortenMiddle(text, max, width);
    for (size_t i = 0; i < cut.size(); ++i) {
      if (cut[i] >= 0xD800 && cut[i] <= 0xDBFF) {
        ASSERT_LT(i + 1, cut.size()) << max;
        EXPECT_TRUE(cut[i + 1] >= 0xDC00 && cut[i + 1] <= 0xDFFF) << max;
      }
      if (cut[i] >= 0xDC00 && cut[i] <= 0xDFFF) {
        ASSERT_GT(i, 0u) << max;
        EXPECT_TRUE(cut[i - 1] >= 0xD800 && cut[i - 1] <= 0xDBFF) << max;
      }
    }
    // The cut may not be wider than the maximum.
    EXPECT_LE(width(cut), max < 30 ? 30 : max);
  }
}

// Indices into words come back in the order they appear in the text, repeats kept. Spaces and
// commas both separate words, and unknown words are dropped.
TEST(AlignmentWords, AreFoundInTheOrderTheyAppear) {
  const std::vector<UiStringView> words = {L"left", L"center", L"right"};
  EXPECT_EQ(FindWords(L"center right", words), (std::vector<size_t>{1, 2}));
  EXPECT_EQ(FindWords(L"right,left", words), (std::vector<size_t>{2, 0}));
  EXPECT_EQ(FindWords(L"right right", words), (std::vector<size_t>{2, 2}));
  EXPECT_TRUE(FindWords(L"middle", words).empty());
  EXPECT_TRUE(FindWords(L"", words).empty());
}
