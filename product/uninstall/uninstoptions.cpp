// uninstoptions.cpp - reads the uninstaller's switches.
#include "uninstoptions.h"

#include <windows.h>
#include <shellapi.h>

#include "velhandle.h"
#include "velprocess.h"

// The text after a "/name:" prefix (prefix compared without case), or false.
static bool take_value(const std::wstring& arg, const wchar_t* prefix, std::wstring& value) {
  // The prefix is compared with ordinal rules and case ignored, so "/FROM:C:\App" yields "C:\App";
  // an argument shorter than the prefix never matches.
  const size_t n = lstrlenW(prefix);
  if (arg.size() < n || CompareStringOrdinal(arg.c_str(), static_cast<int>(n), prefix, static_cast<int>(n), TRUE) !=
                            CSTR_EQUAL)
    return false;
  value = arg.substr(n);
  return true;
}

static bool is_switch(const std::wstring& arg, const wchar_t* name) {
  // A length of -1 compares whole zero-ended strings, so only an exact match counts: "/s" is a
  // switch, "/Sx" is not.
  return CompareStringOrdinal(arg.c_str(), -1, name, -1, TRUE) == CSTR_EQUAL;
}

UninstOptions ParseUninstOptions(const std::wstring& commandLine) {
  UninstOptions o;
  int argc = 0;
  UniqueLocal argv(reinterpret_cast<HLOCAL>(CommandLineToArgvW(commandLine.c_str(), &argc)));
  if (!argv) return o;
  wchar_t** args = reinterpret_cast<wchar_t**>(argv.get());
  // Index 0 is the program path, so parsing starts at 1; a repeated switch keeps its last value.
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = args[i];
    // "/from:" is the only argument skipped by continue, so it never reaches passOn and is not
    // handed on twice.
    if (take_value(arg, L"/from:", o.from)) continue;
    if (is_switch(arg, L"/S")) {
      o.silent = true;
    } else if (is_switch(arg, L"/clearuserdata")) {
      o.clearUserData = true;
    } else if (take_value(arg, L"/reason:", o.reason)) {
      o.hasReason = true;
    } else if (take_value(arg, L"/suggest:", o.suggest)) {
      o.hasSuggest = true;
    } else if (take_value(arg, L"/contact:", o.contact)) {
      o.hasContact = true;
    }
    // Every other argument, unknown ones included, is quoted again and added with a leading space.
    o.passOn += L" " + VelQuoteArgument(arg);
  }
  return o;
}
