// velbridge_rawbuffer.cpp - RawBuffer: zero-filled memory blocks with typed accessors at byte offsets.
#include <lua.hpp>

#include <cstring>

#include "velbridge.h"
#include "velbridgelib.h"

// The address an accessor works on: receiver (argument 1) plus offset (argument 2). A userdata
// receiver must hold `width` bytes there; the bytes available from the address are returned
// in *room (SIZE_MAX for an unchecked address).
static unsigned char* target(lua_State* L, size_t width, size_t* room = nullptr) {
  const VelBridgeBlock block = VelBridgeBlockOf(L, 1);
  const double offset = VelBridgeRounded(L, 2);
  if (block.checked) {
    if (!(offset >= 0 && offset + width <= block.size))
      luaL_argerror(L, 2, lua_pushfstring(L, "offset %f outside the %d-byte block", offset, (int)block.size));
    if (room) *room = block.size - static_cast<size_t>(offset);
    return block.data + static_cast<size_t>(offset);
  }
  // Unchecked: the receiver's address (0 for a non-pointer) plus the offset as a machine word,
  // so a negative offset subtracts on x64 too.
  if (room) *room = SIZE_MAX;
  const uintptr_t base = reinterpret_cast<uintptr_t>(block.data);
  return reinterpret_cast<unsigned char*>(base + VelBridgeMachineWord(L, 2, offset));
}

template <typename T>
static T load(lua_State* L) {
  T value;
  memcpy(&value, target(L, sizeof(T)), sizeof(T));
  return value;
}

template <typename T>
static void store(lua_State* L, T value) {
  memcpy(target(L, sizeof(T)), &value, sizeof(T));
}

template <typename T>
static int get_number(lua_State* L) {
  lua_pushnumber(L, load<T>(L));
  return 1;
}

// Signed setters keep the bit pattern of -2^31..2^32-1 and refuse numbers beyond it.
template <typename T>
static int set_signed(lua_State* L) {
  const uint32_t word = VelBridgeWord(L, 3, VelBridgeRounded(L, 3));
  store<T>(L, static_cast<T>(word));
  return 0;
}

// Unsigned setters reduce modulo 2^32 as Lua's unsigned conversion does.
template <typename T>
static int set_unsigned(lua_State* L) {
  store<T>(L, static_cast<T>(lua_tounsigned(L, 3)));
  return 0;
}

static int get_boolean(lua_State* L) {
  lua_pushboolean(L, load<uint32_t>(L) != 0);
  return 1;
}

static int set_boolean(lua_State* L) {
  store<uint32_t>(L, lua_toboolean(L, 3) ? 1u : 0u);
  return 0;
}

static int get_pointer(lua_State* L) {
  lua_pushlightuserdata(L, target(L, 0));
  return 1;
}

// A pointer-sized slot: 4 bytes on x86, 8 on x64.
static int set_pointer(lua_State* L) {
  const int type = lua_type(L, 3);
  void* value = (type == LUA_TUSERDATA || type == LUA_TLIGHTUSERDATA) ? lua_touserdata(L, 3) : nullptr;
  store<uintptr_t>(L, reinterpret_cast<uintptr_t>(value));
  return 0;
}

static int get_wstring(lua_State* L) {
  size_t room = 0;
  const unsigned char* at = target(L, 0, &room);
  VelBridgePushWide(L, reinterpret_cast<const wchar_t*>(at), room / sizeof(wchar_t));
  return 1;
}

static int get_astring(lua_State* L) {
  size_t room = 0;
  const unsigned char* at = target(L, 0, &room);
  VelBridgePushAnsi(L, reinterpret_cast<const char*>(at), room);
  return 1;
}

// Copies the whole block of a full-userdata value (spare room included), at most what fits
// in a userdata target; other values copy nothing.
static int set_block(lua_State* L) {
  size_t room = 0;
  unsigned char* at = target(L, 0, &room);
  if (lua_type(L, 3) != LUA_TUSERDATA) return 0;
  size_t size = lua_rawlen(L, 3);
  if (size > room) size = room;
  memmove(at, lua_touserdata(L, 3), size);
  return 0;
}

static int rawbuffer_new(lua_State* L) {
  const lua_Unsigned size = lua_tounsigned(L, 1);
  if (size == 0) {
    lua_pushnil(L);
    return 1;
  }
  memset(lua_newuserdata(L, size), 0, size);
  luaL_setmetatable(L, kRawBufferMeta);
  return 1;
}

static const luaL_Reg kAccessors[] = {
    {"OffsetGetAsInt32", get_number<int32_t>},
    {"OffsetGetAsUInt32", get_number<uint32_t>},
    {"OffsetGetAsInt16", get_number<int16_t>},
    {"OffsetGetAsUInt16", get_number<uint16_t>},
    {"OffsetGetAsInt8", get_number<int8_t>},
    {"OffsetGetAsUInt8", get_number<uint8_t>},
    {"OffsetGetAsWString", get_wstring},
    {"OffsetGetAsAString", get_astring},
    {"OffsetGetAsBoolean", get_boolean},
    {"OffsetGetAsPointer", get_pointer},
    {"OffsetSetAsInt32", set_signed<int32_t>},
    {"OffsetSetAsUInt32", set_unsigned<uint32_t>},
    {"OffsetSetAsInt16", set_signed<int16_t>},
    {"OffsetSetAsUInt16", set_unsigned<uint16_t>},
    {"OffsetSetAsInt8", set_signed<int8_t>},
    {"OffsetSetAsUInt8", set_unsigned<uint8_t>},
    {"OffsetSetAsWString", set_block},
    {"OffsetSetAsAString", set_block},
    {"OffsetSetAsBoolean", set_boolean},
    {"OffsetSetAsPointer", set_pointer},
    {nullptr, nullptr},
};

int luaopen_RawBuffer(lua_State* L) {
  luaL_newmetatable(L, kRawBufferMeta);
  lua_pushvalue(L, -1);
  lua_setfield(L, -2, "__index");
  luaL_setfuncs(L, kAccessors, 0);
  lua_pop(L, 1);
  const luaL_Reg functions[] = {{"New", rawbuffer_new}, {nullptr, nullptr}};
  luaL_newlib(L, functions);
  return 1;
}
