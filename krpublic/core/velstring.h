// velstring.h - the one place where text changes encoding (UTF-16 host, UTF-8 scripts, ANSI for "A" APIs).
#pragma once
#include <string>
#include <string_view>

std::string VelWideToUtf8(std::wstring_view text);
std::wstring VelUtf8ToWide(std::string_view text);
std::string VelWideToAnsi(std::wstring_view text);
std::wstring VelAnsiToWide(std::string_view text);
