// attrvalue.cpp - parsing of skin attribute values.
#include "attrvalue.h"

#include <climits>
#include <cstdlib>
#include <string>

namespace VelUI {

static bool is_digit(UiChar c) { return c >= '0' && c <= '9'; }

// Value 0–15 of one hexadecimal digit in either case, or -1 for any other character, which
// ParseColor takes as the end of the digits.
static int hex_value(UiChar c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static bool is_space(UiChar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// White space as the C library counts it (also vertical tab and form feed).
static bool is_c_space(UiChar c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

static UiChar ascii_lower(UiChar c) { return (c >= 'A' && c <= 'Z') ? static_cast<UiChar>(c - 'A' + 'a') : c; }

int ParseInt(UiStringView text) {
  size_t pos = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) pos = 1;
  // One past INT_MAX is the magnitude of INT_MIN; growing stops there.
  const int64_t limit = static_cast<int64_t>(INT_MAX) + 1;
  int64_t magnitude = 0;
  for (; pos < text.size() && is_digit(text[pos]); ++pos) {
    magnitude = magnitude * 10 + (text[pos] - '0');
    // Holding the magnitude at 2^31 keeps the next multiply-by-ten far inside int64_t however many
    // digits follow, so "-99999999999" ends as INT_MIN and "99999999999" as INT_MAX.
    if (magnitude > limit) magnitude = limit;
  }
  if (negative) return static_cast<int>(-magnitude);
  return magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
}

int ParseIntList(UiStringView text, int* out, int count) {
  int fields = 0;
  size_t pos = 0;
  for (int i = 0; i < count; ++i) {
    out[i] = 0;
    // Skins are written by hand: a field may start after spaces ("1, 2").
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    // Past the end the field keeps its 0 and is not counted, so ParseIntList("10,20", v, 4) fills
    // 10, 20, 0, 0 and returns 2.
    if (pos >= text.size()) continue;
    size_t end = pos;
    while (end < text.size() && (is_digit(text[end]) || text[end] == '-')) ++end;
    out[i] = ParseInt(text.substr(pos, end - pos));
    ++fields;
    // Exactly one character is stepped over, whatever it is; spaces after it are skipped at the
    // top of the next field.
    pos = end + 1;  // the separator
  }
  return fields;
}

int ParseSpacedInt(UiStringView text) {
  size_t pos = 0;
  while (pos < text.size() && is_c_space(text[pos])) ++pos;
  if (pos < text.size() && text[pos] == '+') ++pos;
  return ParseInt(text.substr(pos));
}

std::vector<int> ParseIdList(UiStringView text) {
  std::vector<int> ids;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(',', pos);
    if (end == UiStringView::npos) end = text.size();
    // Empty fields are dropped, so "3,,4" and "3,4," both give {3, 4}; a field of only spaces is
    // not empty and adds 0.
    if (end > pos) ids.push_back(ParseSpacedInt(text.substr(pos, end - pos)));
    pos = end + 1;
  }
  return ids;
}

// Four values as the sides of a rectangle-like record.
template <typename Sides, typename Value>
static Sides sides_of(const Value (&v)[4]) {
  Sides s;
  s.left = v[0];
  s.top = v[1];
  s.right = v[2];
  s.bottom = v[3];
  return s;
}

UiRect ParseRect(UiStringView text) {
  int v[4];
  ParseIntList(text, v, 4);
  return sides_of<UiRect>(v);
}

UiSize ParseSize(UiStringView text) {
  int v[2];
  ParseIntList(text, v, 2);
  UiSize s;
  s.cx = v[0];
  s.cy = v[1];
  return s;
}

static size_t skip_digits(UiStringView text, size_t pos) {
  while (pos < text.size() && is_digit(text[pos])) ++pos;
  return pos;
}

// One decimal number from pos; returns its end, or pos itself when there is none (value 0).
static size_t scan_number(UiStringView text, size_t pos, double* value) {
  *value = 0;
  size_t i = pos;
  while (i < text.size() && is_c_space(text[i])) ++i;
  const size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t intStart = i;
  i = skip_digits(text, i);
  size_t digits = i - intStart;
  if (i < text.size() && text[i] == '.') {
    const size_t fracStart = i + 1;
    const size_t fracEnd = skip_digits(text, fracStart);
    digits += fracEnd - fracStart;
    // The dot is taken only with a digit on one side of it: "5." and ".5" both end after the dot,
    // while a lone "." scans no digits.
    if (digits > 0) i = fracEnd;
  }
  // Returning the starting position, not the position after white space, lets ParseFloatList step
  // one character on from where it began; the value stays 0.
  if (digits == 0) return pos;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    // The exponent is taken only when a digit follows the "e" and its optional sign, so "2e5"
    // reads as 2e5 while "2e" ends before the "e".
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
    // A number that would start at or past the end stays 0 and is not counted; one that starts
    // inside but scans no digits is counted with value 0.
    if (pos >= text.size()) continue;
    ++started;
    // One past the number's end steps over its separator: "0.5, 1" reads 0.5 ending at index 3,
    // then from index 4 skips the space and reads 1.
    pos = scan_number(text, pos, &out[k]) + 1;
  }
  return started;
}

UiFloatPercent ParseFloatPercent(UiStringView text) {
  double v[4];
  ParseFloatList(text, v, 4);
  return sides_of<UiFloatPercent>(v);
}

uint32_t ParseColor(UiStringView text) {
  size_t pos = 0;
  if (pos < text.size() && text[pos] == '#') ++pos;
  // "0x" is skipped only when a hex digit follows, so "0x" alone reads as the digit 0 and stops at
  // the "x".
  if (pos + 2 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X') &&
      hex_value(text[pos + 2]) >= 0)
    pos += 2;
  uint64_t value = 0;
  for (; pos < text.size(); ++pos) {
    const int digit = hex_value(text[pos]);
    if (digit < 0) break;
    value = value * 16 + static_cast<uint64_t>(digit);
    // Holding the value at 2^32 keeps the next multiply-by-16 inside uint64_t; nine or more
    // significant digits end as 0xFFFFFFFF.
    if (value > UINT32_MAX) value = static_cast<uint64_t>(UINT32_MAX) + 1;
  }
  return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

bool ParseBool(UiStringView text) {
  static const UiChar* const kFalse[] = {VELUI_TEXT("false"), VELUI_TEXT("off"), VELUI_TEXT("no"),
                                         VELUI_TEXT("cancel"), VELUI_TEXT("0")};
  if (text.empty()) return false;
  // Whole-text, case-sensitive comparison: "False" and "off " are true.
  for (const UiChar* word : kFalse)
    if (text == word) return false;
  // "true", "on", "yes", "ok", "1" and every other text.
  return true;
}

static UiString replace_quot(UiStringView text) {
  static const UiChar kQuot[] = VELUI_TEXT("&quot;");
  const UiStringView quot(kQuot);
  UiString result;
  result.reserve(text.size());
  size_t pos = 0;
  for (;;) {
    const size_t found = text.find(quot, pos);
    if (found == UiStringView::npos) break;
    result.append(text.substr(pos, found - pos));
    result.push_back('"');
    pos = found + quot.size();
  }
  result.append(text.substr(pos));
  return result;
}

static size_t skip_spaces(UiStringView text, size_t pos) {
  while (pos < text.size() && is_space(text[pos])) ++pos;
  return pos;
}

static UiStringView trim_right(UiStringView text) {
  size_t n = text.size();
  while (n > 0 && is_space(text[n - 1])) --n;
  return text.substr(0, n);
}

AttributeList ParseAttributeList(UiStringView source) {
  AttributeList pairs;
  // Replacing first makes "&quot;" a real quote for the parser: name='say &quot;hi&quot;' gives
  // the value say "hi". The view below points into this string, so names and values are copied out
  // before it goes.
  const UiString owned = replace_quot(source);
  const UiStringView text(owned);
  size_t pos = 0;
  for (;;) {
    pos = skip_spaces(text, pos);
    if (pos >= text.size()) break;
    const size_t equals = text.find('=', pos);
    if (equals == UiStringView::npos) break;
    const UiStringView name = trim_right(text.substr(pos, equals - pos));
    pos = skip_spaces(text, equals + 1);
    if (pos >= text.size() || (text[pos] != '\'' && text[pos] != '"')) break;
    const UiChar quote = text[pos];
    // Only the same quote character closes the value, so the other kind may appear inside: b="x'y"
    // gives x'y.
    const size_t close = text.find(quote, pos + 1);
    if (close == UiStringView::npos) break;
    pairs[UiString(name)] = UiString(text.substr(pos + 1, close - pos - 1));
    pos = close + 1;
  }
  return pairs;
}

bool EqualsIgnoreAsciiCase(UiStringView a, UiStringView b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

}  // namespace VelUI
