// entryname_fuzz.cpp - the entry-name check on any UTF-16 name. A name it lets through must not
// reach outside the destination however Windows reads it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzzinput.h"
#include "velentryname.h"

static bool is_separator(VelChar c) { return c == '/' || c == '\\'; }

// What the check promises, restated plainly: no drive or stream, no root, no step that Windows
// trims to "." or "..".
static bool stays_inside(const VelString& name) {
  if (name.empty() || is_separator(name[0]) || name.find(':') != VelString::npos) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    const VelString step = name.substr(start, end - start);
    if (step.find_first_not_of(VEL_TEXT(". ")) == VelString::npos) return false;
    start = end + 1;
  }
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const VelString name = Utf16FromBytes<VelChar>(in.Rest());
  if (VelIsSafeEntryName(name) && !stays_inside(name)) std::abort();
  return 0;
}
