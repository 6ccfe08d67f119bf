// velentryname.cpp - the entry-name rules of extraction.
#include "velentryname.h"

#include <cwctype>

static bool is_separator(wchar_t c) { return c == L'/' || c == L'\\'; }

// True for an empty part as well, so "a//b" and a leading separator are refused along with "." and
// "..".
static bool only_dots_and_spaces(std::wstring_view part) {
  return part.find_first_not_of(L". ") == std::wstring_view::npos;
}

// b is upper-case ASCII; a matches only when every character upper-cases to b's and both end
// together: "Nul" matches "NUL", "NULL" does not.
static bool equals_ascii_nocase(std::wstring_view a, const wchar_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::towupper(a[i]) != b[i]) return false;
  return i == a.size() && !b[i];
}

// Windows opens a device for these names whatever the extension ("nul.txt", "COM1 .log").
static bool is_device_name(std::wstring_view part) {
  // The base is everything before the first dot, trailing spaces dropped: "COM1 .log" gives
  // "COM1".
  std::wstring_view base = part.substr(0, part.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.remove_suffix(1);
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"})
    if (equals_ascii_nocase(base, device)) return true;
  if (base.size() != 4) return false;
  const bool port = equals_ascii_nocase(base.substr(0, 3), L"COM") || equals_ascii_nocase(base.substr(0, 3), L"LPT");
  // Superscript one to three count as port digits too, so "LPT²" is refused while "COM0" is not.
  const wchar_t digit = base[3];
  return port && ((digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
                  digit == L'\u00B3');
}

bool VelIsSafeEntryName(std::wstring_view name) {
  if (name.empty() || name.find(L':') != std::wstring_view::npos) return false;
  size_t start = 0;
  // The <= also checks the empty part after a trailing separator, so "a\" is refused.
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    const std::wstring_view part = name.substr(start, end - start);
    if (only_dots_and_spaces(part) || is_device_name(part)) return false;
    start = end + 1;
  }
  return true;
}
