// velbridge_text.cpp - number-to-word, memory-block and text conversions shared by the bridge types.
#include <lua.hpp>

#include <cmath>
#include <string_view>

#include "velstring.h"
#include "velbridge.h"
#include "velluaarg.h"

// Any value that is not a number and cannot be read as one gives 0.0; infinities and NaN come back
// unchanged, so callers needing a finite value use VelBridgeFiniteRounded.
double VelBridgeRounded(lua_State* L, int idx) {
  int isnum = 0;
  lua_Number n = lua_tonumberx(L, idx, &isnum);
  // The default rounding mode rounds halves to even, like Lua's own integer conversion.
  return isnum ? std::nearbyint(n) : 0.0;
}

double VelBridgeFiniteRounded(lua_State* L, int idx) {
  const double rounded = VelBridgeRounded(L, idx);
  // luaL_argerror raises a Lua error and does not return, so a caller only ever gets a finite
  // value.
  if (!std::isfinite(rounded)) luaL_argerror(L, idx, "number outside the range of a length or an index");
  return rounded;
}

// Takes both the signed and the unsigned 32-bit range, so -1 and 4294967295 both give 0xFFFFFFFF.
uint32_t VelBridgeWord(lua_State* L, int idx, double rounded) {
  // Written so that NaN fails too.
  if (!(rounded >= -2147483648.0 && rounded <= 4294967295.0))
    luaL_argerror(L, idx, "number outside the 32-bit range");
  // A negative double goes through int32_t first, because converting it straight to an unsigned
  // type is undefined.
  if (rounded < 0) return static_cast<uint32_t>(static_cast<int32_t>(rounded));
  return static_cast<uint32_t>(rounded);
}

// On 64-bit builds a value in the 32-bit range is sign-extended from its 32-bit word, so
// 4294967295 becomes an all-ones pointer-sized word; larger values up to 2^53 in magnitude are
// converted directly.
uintptr_t VelBridgeMachineWord(lua_State* L, int idx, double rounded) {
#if UINTPTR_MAX > 0xFFFFFFFFu
  constexpr double kExact = 9007199254740992.0;  // 2^53: every integer below is a double
  if (rounded >= -2147483648.0 && rounded <= 4294967295.0)
    return static_cast<uintptr_t>(static_cast<intptr_t>(static_cast<int32_t>(VelBridgeWord(L, idx, rounded))));
  if (!(rounded >= -kExact && rounded <= kExact)) luaL_argerror(L, idx, "number outside the range -2^53..2^53");
  return static_cast<uintptr_t>(static_cast<intptr_t>(rounded));
#else
  return VelBridgeWord(L, idx, rounded);
#endif
}

// A full userdata yields its address, its byte size and checked set; a light userdata only its
// address; any other type leaves the block as default-constructed.
VelBridgeBlock VelBridgeBlockOf(lua_State* L, int idx) {
  VelBridgeBlock block;
  switch (lua_type(L, idx)) {
    case LUA_TUSERDATA:
      block.data = static_cast<unsigned char*>(lua_touserdata(L, idx));
      block.size = lua_rawlen(L, idx);
      block.checked = true;
      break;
    case LUA_TLIGHTUSERDATA:
      block.data = static_cast<unsigned char*>(lua_touserdata(L, idx));
      break;
    default:
      break;
  }
  return block;
}

// Counts units before the first zero but never reads past maxUnits, so a block with no terminator
// yields maxUnits.
size_t VelBridgeLength(const char* text, size_t maxUnits) {
  size_t n = 0;
  while (n < maxUnits && text[n]) ++n;
  return n;
}

size_t VelBridgeLength(const wchar_t* text, size_t maxUnits) {
  size_t n = 0;
  while (n < maxUnits && text[n]) ++n;
  return n;
}

// The UTF-8 text of a string or number, up to its first zero byte.
static std::string_view script_text(lua_State* L, int idx) {
  size_t len = 0;
  // lua_tolstring turns a number in its slot into a string, which is why callers convert a pushed
  // copy.
  const char* text = lua_tolstring(L, idx, &len);
  return std::string_view(text, VelBridgeLength(text, len));
}

static bool is_text(lua_State* L, int idx) {
  int type = lua_type(L, idx);
  return type == LUA_TSTRING || type == LUA_TNUMBER;
}

template <typename Ch>
static std::basic_string<Ch> object_units(lua_State* L, int idx) {
  const Ch* units = static_cast<const Ch*>(lua_touserdata(L, idx));
  // The unit count is the byte size divided down, so a 7-byte block read as wchar_t holds 3 units
  // and the odd byte is ignored.
  return std::basic_string<Ch>(units, VelBridgeLength(units, lua_rawlen(L, idx) / sizeof(Ch)));
}

// Tries script strings and numbers as UTF-8 first, then a WString object, then an AString read in
// the ANSI code page; any other value gives an empty string.
std::wstring VelBridgeWideText(lua_State* L, int idx) {
  // Made absolute because the push below would shift a negative index by one.
  idx = lua_absindex(L, idx);
  if (is_text(L, idx)) {
    lua_pushvalue(L, idx);  // converting a copy leaves a number argument a number
    std::wstring text = VelUtf8ToWide(script_text(L, -1));
    lua_pop(L, 1);
    return text;
  }
  if (luaL_testudata(L, idx, kWStringMeta)) return object_units<wchar_t>(L, idx);
  if (luaL_testudata(L, idx, kAStringMeta)) return VelAnsiToWide(object_units<char>(L, idx));
  return std::wstring();
}

std::string VelBridgeAnsiText(lua_State* L, int idx) {
  idx = lua_absindex(L, idx);
  if (luaL_testudata(L, idx, kAStringMeta)) return object_units<char>(L, idx);
  // Anything but an AString goes through UTF-16 into the ANSI code page.
  return VelWideToAnsi(VelBridgeWideText(L, idx));
}

// The units stop at the first zero or at maxUnits, go from the ANSI code page to UTF-16 and reach
// the script as UTF-8; a null pointer pushes an empty string.
void VelBridgePushAnsi(lua_State* L, const char* text, size_t maxUnits) {
  if (!text) {
    lua_pushliteral(L, "");
    return;
  }
  VelPushWide(L, VelAnsiToWide(std::string_view(text, VelBridgeLength(text, maxUnits))));
}

void VelBridgePushWide(lua_State* L, const wchar_t* text, size_t maxUnits) {
  if (!text) {
    lua_pushliteral(L, "");
    return;
  }
  // The same path as the ANSI push, minus the code-page step.
  VelPushWide(L, std::wstring(text, VelBridgeLength(text, maxUnits)));
}
