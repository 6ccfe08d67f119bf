// velentryname.cpp - the entry-name rules of extraction. Pure code.
#include "velentryname.h"

#include <cwctype>

static bool is_separator(VelChar c) { return c == '/' || c == '\\'; }

static bool only_dots_and_spaces(VelStringView part) {
  return part.find_first_not_of(VEL_TEXT(". ")) == VelStringView::npos;
}

// The characters the install manifest records: a name with others could be written but never
// recorded, so never removed by the uninstall.
static bool plain_characters(VelStringView part) {
  for (const VelChar c : part)
    if (c < 0x20 || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|') return false;
  return true;
}

static bool equals_ascii_nocase(VelStringView a, const VelChar* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::towupper(static_cast<std::wint_t>(a[i])) != static_cast<std::wint_t>(b[i])) return false;
  return i == a.size() && !b[i];
}

// Windows opens a device for these names whatever the extension ("nul.txt", "COM1 .log").
static bool is_device_name(VelStringView part) {
  VelStringView base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  for (const VelChar* device : {VEL_TEXT("CON"), VEL_TEXT("PRN"), VEL_TEXT("AUX"), VEL_TEXT("NUL"), VEL_TEXT("CONIN$"),
                                VEL_TEXT("CONOUT$"), VEL_TEXT("CLOCK$")})
    if (equals_ascii_nocase(base, device)) return true;
  if (base.size() != 4) return false;
  const bool port = equals_ascii_nocase(base.substr(0, 3), VEL_TEXT("COM")) ||
                    equals_ascii_nocase(base.substr(0, 3), VEL_TEXT("LPT"));
  const VelChar digit = base[3];
  return port && ((digit >= '1' && digit <= '9') || digit == 0x00B9 || digit == 0x00B2 || digit == 0x00B3);
}

bool VelIsSafeEntryName(VelStringView name) {
  if (name.empty() || name.find(':') != VelStringView::npos) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    const VelStringView part = name.substr(start, end - start);
    if (only_dots_and_spaces(part) || is_device_name(part) || !plain_characters(part) ||
        part.back() == '.' || part.back() == ' ')
      return false;
    start = end + 1;
  }
  return true;
}
