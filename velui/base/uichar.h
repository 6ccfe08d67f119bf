// uichar.h - the toolkit's names for the UTF-16 code unit of pure code (velchar.h): wchar_t on
// Windows, char16_t on other hosts, so the pure parsers build for the build host too.
#pragma once
#include "velchar.h"

namespace VelUI {

using UiChar = VelChar;
using UiString = VelString;
using UiStringView = VelStringView;

}  // namespace VelUI

#define VELUI_TEXT(s) VEL_TEXT(s)
