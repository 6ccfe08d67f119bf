// uichar.h - the toolkit's UTF-16 code unit: wchar_t on Windows, char16_t on other hosts.
// The pure parsers are written against UiChar so the same sources build for the build host.
#pragma once
#include <string>
#include <string_view>

namespace VelUI {

#if defined(_WIN32)
using UiChar = wchar_t;
#define VELUI_TEXT(s) L##s
#else
using UiChar = char16_t;
#define VELUI_TEXT(s) u##s
#endif
using UiString = std::basic_string<UiChar>;
using UiStringView = std::basic_string_view<UiChar>;

}  // namespace VelUI
