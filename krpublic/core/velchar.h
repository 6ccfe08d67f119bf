// velchar.h - the UTF-16 code unit of pure code: wchar_t on Windows, char16_t on other hosts.
// Parsers written against VelChar build for the build host too (native tests, fuzzing).
#pragma once
#include <string>
#include <string_view>

#if defined(_WIN32)
using VelChar = wchar_t;
#define VEL_TEXT(s) L##s
#else
using VelChar = char16_t;
#define VEL_TEXT(s) u##s
#endif
using VelString = std::basic_string<VelChar>;
using VelStringView = std::basic_string_view<VelChar>;
