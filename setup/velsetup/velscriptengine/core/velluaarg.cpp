// velluaarg.cpp - conversions at the script boundary.
#include "velluaarg.h"

#include <windows.h>

#include <lua.hpp>

#include "velstring.h"

std::wstring VelCheckWide(lua_State* L, int idx) {
  size_t len = 0;
  // Raises for anything but a string or number and converts a number argument in place; the length
  // from Lua keeps embedded zeros.
  const char* text = luaL_checklstring(L, idx, &len);
  return VelUtf8ToWide(std::string_view(text, len));
}

std::wstring VelOptWide(lua_State* L, int idx, const std::wstring& def) {
  if (lua_isnoneornil(L, idx)) return def;
  return VelCheckWide(L, idx);
}

std::wstring VelArgWide(lua_State* L, int idx) {
  // lua_isstring is also true for numbers, so both go through the converted copy.
  if (!lua_isstring(L, idx)) return std::wstring();
  lua_pushvalue(L, idx);  // converting a copy leaves a number argument a number
  std::wstring text = VelCheckWide(L, -1);
  lua_pop(L, 1);
  return text;
}

void VelPushWide(lua_State* L, const std::wstring& text) {
  const std::string utf8 = VelWideToUtf8(text);
  lua_pushlstring(L, utf8.data(), utf8.size());
}

std::wstring VelExpandEnv(const std::wstring& text) {
  // The first call only asks the size, terminator included; got larger than need means the buffer
  // fell short, and the text is kept.
  DWORD need = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  if (need == 0) return text;
  std::wstring out(need, L'\0');
  DWORD got = ExpandEnvironmentStringsW(text.c_str(), &out[0], need);
  if (got == 0 || got > need) return text;
  // Drops the terminator counted in got.
  out.resize(got - 1);
  return out;
}
