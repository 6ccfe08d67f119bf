// utf8text.h - Utf8: a wide string as UTF-8, for failure messages and the text of test scripts.
#pragma once
#include <string>

#include "velstring.h"

inline std::string Utf8(const std::wstring& text) { return VelWideToUtf8(text); }
