// velbridge_string.cpp - AString (8-bit ANSI) and WString (UTF-16): zero-terminated strings in script memory.
#include <windows.h>

#include <lua.hpp>

#include <cstring>

#include "velbridge.h"
#include "velbridgelib.h"

template <typename Ch>
struct StringKind;

template <>
struct StringKind<char> {
  static constexpr const char* kMeta = kAStringMeta;
  static std::string Text(lua_State* L, int idx) { return VelBridgeAnsiText(L, idx); }
  static void Push(lua_State* L, const char* text, size_t maxUnits) { VelBridgePushAnsi(L, text, maxUnits); }
  static int Compare(const char* a, const char* b) { return lstrcmpA(a, b); }
};

template <>
struct StringKind<wchar_t> {
  static constexpr const char* kMeta = kWStringMeta;
  static std::wstring Text(lua_State* L, int idx) { return VelBridgeWideText(L, idx); }
  static void Push(lua_State* L, const wchar_t* text, size_t maxUnits) { VelBridgePushWide(L, text, maxUnits); }
  static int Compare(const wchar_t* a, const wchar_t* b) { return lstrcmpW(a, b); }
};

// The object at idx: its units and how many its block holds.
template <typename Ch>
struct StringBlock {
  Ch* units;
  size_t capacity;
  size_t Length() const { return VelBridgeLength(units, capacity); }
};

template <typename Ch>
static StringBlock<Ch> check_object(lua_State* L, int idx) {
  Ch* units = static_cast<Ch*>(luaL_checkudata(L, idx, StringKind<Ch>::kMeta));
  return {units, lua_rawlen(L, idx) / sizeof(Ch)};
}

// A new zero-filled object of `capacity` units holding `text` and its terminator.
template <typename Ch>
static void push_object(lua_State* L, const std::basic_string<Ch>& text, size_t capacity) {
  Ch* units = static_cast<Ch*>(lua_newuserdata(L, capacity * sizeof(Ch)));
  memset(units, 0, capacity * sizeof(Ch));
  memcpy(units, text.c_str(), (text.size() + 1) * sizeof(Ch));
  luaL_setmetatable(L, StringKind<Ch>::kMeta);
}

// New(len [, init]): len units (spare room for an out-parameter), or the text's length + 1
// when the text does not fit; nil for a lone len below 1.
template <typename Ch>
static int string_new(lua_State* L) {
  const double len = VelBridgeFiniteRounded(L, 1);
  const bool hasText = lua_gettop(L) >= 2;
  if (!hasText && len < 1) {
    lua_pushnil(L);
    return 1;
  }
  if (len > static_cast<double>(0x7FFFFFFF / sizeof(Ch))) luaL_argerror(L, 1, "length too large");
  const std::basic_string<Ch> text = hasText ? StringKind<Ch>::Text(L, 2) : std::basic_string<Ch>();
  const size_t capacity = static_cast<double>(text.size()) >= len ? text.size() + 1 : static_cast<size_t>(len);
  push_object(L, text, capacity);
  return 1;
}

// s[i]: the unit at 0-based index i as a one-character string; "" for a zero unit; nil
// outside the block. An AString byte is read in the ANSI code page.
template <typename Ch>
static int string_index(lua_State* L) {
  const StringBlock<Ch> s = check_object<Ch>(L, 1);
  const double i = VelBridgeFiniteRounded(L, 2);
  if (i < 0 || i >= static_cast<double>(s.capacity))
    lua_pushnil(L);
  else
    StringKind<Ch>::Push(L, s.units + static_cast<size_t>(i), 1);
  return 1;
}

// s[i] = v: the unit at index i (0 .. #s - 1) becomes the first unit of v's text.
template <typename Ch>
static int string_newindex(lua_State* L) {
  const StringBlock<Ch> s = check_object<Ch>(L, 1);
  const double i = VelBridgeFiniteRounded(L, 2);
  if (i < 0 || i >= static_cast<double>(s.Length())) return 0;
  const std::basic_string<Ch> text = StringKind<Ch>::Text(L, 3);
  if (!text.empty()) s.units[static_cast<size_t>(i)] = text[0];
  return 0;
}

template <typename Ch>
static int string_len(lua_State* L) {
  lua_pushnumber(L, static_cast<lua_Number>(check_object<Ch>(L, 1).Length()));
  return 1;
}

template <typename Ch>
static int string_tostring(lua_State* L) {
  const StringBlock<Ch> s = check_object<Ch>(L, 1);
  StringKind<Ch>::Push(L, s.units, s.capacity);
  return 1;
}

// a .. b: a new object of this type, sized exactly for the joined text.
template <typename Ch>
static int string_concat(lua_State* L) {
  const std::basic_string<Ch> joined = StringKind<Ch>::Text(L, 1) + StringKind<Ch>::Text(L, 2);
  push_object(L, joined, joined.size() + 1);
  return 1;
}

template <typename Ch>
static int string_eq(lua_State* L) {
  const std::basic_string<Ch> a = StringKind<Ch>::Text(L, 1);
  const std::basic_string<Ch> b = StringKind<Ch>::Text(L, 2);
  const bool same = luaL_testudata(L, 1, StringKind<Ch>::kMeta) && luaL_testudata(L, 2, StringKind<Ch>::kMeta);
  lua_pushboolean(L, same && StringKind<Ch>::Compare(a.c_str(), b.c_str()) == 0);
  return 1;
}

template <typename Ch>
static int open_string_type(lua_State* L) {
  luaL_newmetatable(L, StringKind<Ch>::kMeta);
  const luaL_Reg metamethods[] = {
      {"__index", string_index<Ch>},       {"__newindex", string_newindex<Ch>},
      {"__len", string_len<Ch>},           {"__tostring", string_tostring<Ch>},
      {"__concat", string_concat<Ch>},     {"__eq", string_eq<Ch>},
      {nullptr, nullptr},
  };
  luaL_setfuncs(L, metamethods, 0);
  lua_pop(L, 1);
  const luaL_Reg functions[] = {{"New", string_new<Ch>}, {nullptr, nullptr}};
  luaL_newlib(L, functions);
  return 1;
}

int luaopen_AString(lua_State* L) { return open_string_type<char>(L); }
int luaopen_WString(lua_State* L) { return open_string_type<wchar_t>(L); }
