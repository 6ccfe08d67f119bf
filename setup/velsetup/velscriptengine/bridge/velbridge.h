// velbridge.h - shared pieces of the script bridge to native code: words, memory blocks, texts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct lua_State;

// Registry names of the bridge's metatables.
constexpr const char kDllManagerMeta[] = "DllManagerMetaTable";
constexpr const char kRawBufferMeta[] = "RawBufferMetaTable";
constexpr const char kAStringMeta[] = "AStringMetaTable";
constexpr const char kWStringMeta[] = "WStringMetaTable";
constexpr const char kGLibTabMeta[] = "GlobalLibTableMetaTable";

// A number (or numeric string) at idx rounded to the nearest integer, ties to even, as Lua's
// own integer conversion does; 0 for anything else.
double VelBridgeRounded(lua_State* L, int idx);
// The 32-bit word of a rounded number: -2^31..2^32-1 keep their bit pattern (so flags such as
// 0x80000000 arrive intact); anything else raises a script error naming argument idx.
uint32_t VelBridgeWord(lua_State* L, int idx, double rounded);
// A rounded number for a length or an index: NaN and infinities raise the range error (they
// would become arbitrary sizes in a cast).
double VelBridgeFiniteRounded(lua_State* L, int idx);
// The machine word (argument, address offset) of a rounded number. On x86 the 32-bit word. On
// x64 the 32-bit word sign-extended, so scripts written for x86 keep passing predefined registry
// roots (0x80000002) and -1 handles; other integers up to +-2^53 as they are; anything else
// raises the same script error.
uintptr_t VelBridgeMachineWord(lua_State* L, int idx, double rounded);

// Memory a value stands for. A full userdata knows its size and is bounds-checked; a light
// userdata (or an absolute address) is taken as it is.
struct VelBridgeBlock {
  unsigned char* data = nullptr;
  size_t size = 0;
  bool checked = false;
};
VelBridgeBlock VelBridgeBlockOf(lua_State* L, int idx);

// Text of a value for the 16-bit and the 8-bit (ANSI) string types: strings and numbers are
// UTF-8, AString and WString objects are read up to their first zero unit within their block.
std::wstring VelBridgeWideText(lua_State* L, int idx);
std::string VelBridgeAnsiText(lua_State* L, int idx);

// Zero-terminated native text as a script string (empty for a null address). maxUnits bounds
// the scan for blocks of known size; SIZE_MAX for an address from native code.
void VelBridgePushAnsi(lua_State* L, const char* text, size_t maxUnits);
void VelBridgePushWide(lua_State* L, const wchar_t* text, size_t maxUnits);

// Units before the first zero, never past maxUnits.
size_t VelBridgeLength(const char* text, size_t maxUnits);
size_t VelBridgeLength(const wchar_t* text, size_t maxUnits);
