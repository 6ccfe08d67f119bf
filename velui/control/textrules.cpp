// textrules.cpp - the one-character reference and the middle ellipsis.
#include "textrules.h"

#include <algorithm>
#include <utility>

namespace VelUI {

namespace {

// The marker that starts a one-character reference; ParseCharReference reads at most four
// characters after these three.
const UiChar kReference[] = {'&', '#', 'x', 0};
const UiChar kDots[] = {'.', '.', '.', 0};

// Returns -1 for anything that is not a hex digit, which is what ends the loop in
// ParseCharReference.
int hex_digit(UiChar c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_high_surrogate(UiChar c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(UiChar c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The first `keep` characters around the middle: ceil(keep/2) from the start, the rest from the end.
UiString middle_cut(UiStringView text, size_t keep) {
  // Example: for keep=5, left=3 and right=2. If the last kept start character is a high surrogate,
  // it is dropped, and if the first kept end character is a low surrogate, it is skipped, so no
  // surrogate pair is split. The result can then hold one fewer character on each side. For keep=0
  // the result is the dots alone.
  size_t left = (keep + 1) / 2;
  size_t right = keep - left;
  if (left > 0 && is_high_surrogate(text[left - 1])) --left;
  size_t from = text.size() - right;
  if (right > 0 && is_low_surrogate(text[from])) ++from;
  UiString out(text.substr(0, left));
  out += kDots;
  out += text.substr(from);
  return out;
}

}  // namespace

bool HasCharReference(UiStringView text) { return text.find(kReference) != UiStringView::npos; }

// Example: "&#x41;" gives the code "41;", the ';' is stripped, and the value is 0x41=65. A space
// is stripped before the ';' is. Reading stops at the first non-hex character. The result is 0
// when there is no marker or no digits.
unsigned ParseCharReference(UiStringView text) {
  const size_t at = text.find(kReference);
  if (at == UiStringView::npos) return 0;
  UiStringView code = text.substr(at + 3, 4);
  if (!code.empty() && code.back() == ' ') code.remove_suffix(1);
  if (!code.empty() && code.back() == ';') code.remove_suffix(1);
  unsigned value = 0;
  for (UiChar c : code) {
    const int digit = hex_digit(c);
    if (digit < 0) break;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value;
}

// Binary search over the number of characters kept, from 0 to size-1. Rounding mid up makes
// low=mid always advance. If nothing fits, low stays 0 and only the dots come back.
UiString ShortenMiddle(UiStringView text, int maxWidth, const TextWidthFn& width) {
  const UiString whole(text);
  if (text.empty() || width(whole) <= maxWidth) return whole;
  // The widest cut that fits: width grows with the characters kept.
  size_t low = 0;
  size_t high = text.size() - 1;
  while (low < high) {
    const size_t mid = (low + high + 1) / 2;
    if (width(middle_cut(text, mid)) <= maxWidth)
      low = mid;
    else
      high = mid - 1;
  }
  return middle_cut(text, low);
}

// Returns word indices in the order they appear in the text. Matches may overlap, because the
// search resumes at at+1. At the same place, the lower word index comes first through the pair
// sort. Empty words are ignored.
std::vector<size_t> FindWords(UiStringView text, const std::vector<UiStringView>& words) {
  std::vector<std::pair<size_t, size_t>> found;  // place, word
  for (size_t w = 0; w < words.size(); ++w) {
    if (words[w].empty()) continue;
    for (size_t at = text.find(words[w]); at != UiStringView::npos; at = text.find(words[w], at + 1))
      found.emplace_back(at, w);
  }
  std::sort(found.begin(), found.end());
  std::vector<size_t> order;
  order.reserve(found.size());
  for (const auto& f : found) order.push_back(f.second);
  return order;
}

}  // namespace VelUI
