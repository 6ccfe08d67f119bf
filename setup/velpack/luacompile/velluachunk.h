// velluachunk.h - a Lua 5.2 binary chunk as a function tree: read with every length checked,
// written back for a chosen size_t width, and several chunks joined into one that runs each.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A dumped string as stored: empty means the absent string (stored length 0); otherwise every
// stored byte, the terminating zero included, so a chunk reads and writes back unchanged.
using VelLuaChunkString = std::string;

struct VelLuaConstant {
  uint8_t type = 0;          // 0 nil, 1 boolean, 3 number, 4 string
  uint8_t boolean = 0;
  uint8_t number[8] = {};    // the double's bytes as stored
  VelLuaChunkString text;
};

struct VelLuaUpvalue {
  uint8_t instack = 0;
  uint8_t index = 0;
};

struct VelLuaLocal {
  VelLuaChunkString name;
  int32_t startpc = 0;
  int32_t endpc = 0;
};

struct VelLuaFunction {
  int32_t lineDefined = 0;
  int32_t lastLineDefined = 0;
  uint8_t numParams = 0;
  uint8_t isVararg = 0;
  uint8_t maxStackSize = 0;
  std::vector<uint32_t> code;
  std::vector<VelLuaConstant> constants;
  std::vector<VelLuaFunction> functions;
  std::vector<VelLuaUpvalue> upvalues;
  VelLuaChunkString source;
  std::vector<int32_t> lineInfo;
  std::vector<VelLuaLocal> locals;
  std::vector<VelLuaChunkString> upvalueNames;
};

enum class VelLuaChunkStatus {
  Ok,
  NotAChunk,         // signature, version or format byte wrong
  UnsupportedLayout, // byte order, int, instruction or number size other than little-endian 4/4/8
  Truncated,         // a field runs past the end
  BadCount,          // a negative count
  BadConstant,       // an unknown constant type
  TooDeep,           // functions nested deeper than the reader follows
  TrailingBytes,     // bytes after the main function
};

struct VelLuaChunk {
  unsigned sizeT = 8;  // width of the lengths in the chunk read
  VelLuaFunction main;
};

struct VelLuaChunkReadResult {
  VelLuaChunkStatus status = VelLuaChunkStatus::Ok;
  size_t offset = 0;  // where the fault is
  std::string message;
  bool ok() const { return status == VelLuaChunkStatus::Ok; }
};

struct VelLuaChunkWriteResult {
  bool ok = false;
  std::string message;
  std::vector<uint8_t> bytes;
};

constexpr size_t kVelLuaChunkHeaderSize = 18;
constexpr int kVelLuaChunkMaxDepth = 200;

VelLuaChunkReadResult VelReadLuaChunk(const uint8_t* data, size_t size, VelLuaChunk& chunk);
// sizeT is 4 or 8; fails when a string is too long for 4 bytes.
VelLuaChunkWriteResult VelWriteLuaChunk(const VelLuaFunction& main, unsigned sizeT);
// A main function (vararg, one upvalue: _ENV) whose sub-functions are the given ones, called in
// order without arguments; each one's first upvalue then refers to the main function's _ENV.
VelLuaFunction VelJoinLuaFunctions(std::vector<VelLuaFunction> parts);
