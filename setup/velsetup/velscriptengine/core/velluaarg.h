// velluaarg.h - script arguments and results: UTF-8 on the script side, UTF-16 in the host.
#pragma once
#include <string>

struct lua_State;

// Argument idx as UTF-16; raises the usual script error when it is not a string or number.
std::wstring VelCheckWide(lua_State* L, int idx);
// Same, with a default for nil or none.
std::wstring VelOptWide(lua_State* L, int idx, const std::wstring& def);
// Argument idx as UTF-16 without raising: strings and numbers as text (a number argument stays a
// number), anything else empty.
std::wstring VelArgWide(lua_State* L, int idx);
void VelPushWide(lua_State* L, const std::wstring& text);
// %VAR% references expanded, any length; the text unchanged when expansion fails.
std::wstring VelExpandEnv(const std::wstring& text);
