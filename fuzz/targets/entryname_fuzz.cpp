// entryname_fuzz.cpp - the entry-name check on any UTF-16 name. A name it lets through must not
// reach outside the destination however Windows reads it, and the install manifest must record it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzzinput.h"
#include "velentryname.h"
#include "velmanifest.h"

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

// The name as the manifest holds it: "\" separated; characters beyond ASCII are all alike to its rule.
static std::string manifest_form(const VelString& name) {
  std::string text;
  for (const VelChar c : name) text += is_separator(c) ? '\\' : c < 0x80 ? static_cast<char>(c) : 'x';
  return text;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const VelString name = Utf16FromBytes<VelChar>(in.Rest());
  if (VelIsSafeEntryName(name) && (!stays_inside(name) || !VelManifestPathIsSafe(manifest_form(name)))) std::abort();
  return 0;
}
