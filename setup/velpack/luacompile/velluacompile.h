// velluacompile.h - the packer's Lua compiler: scripts to one chunk for the target's size_t, and
// the globals a configuration script defines, run in a sandbox.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct VelLuaSource {
  std::string name;  // shown in errors and stored as the chunk name ("@" + name)
  std::string text;
};

struct VelLuaResult {
  bool ok = false;
  std::string message;  // "name:line: message" as Lua reports it
  std::vector<uint8_t> chunk;
};

// Compiles each file (text only, debug information kept); several files become one chunk that
// runs them in order. targetSizeT is 4 or 8.
VelLuaResult VelCompileLua(const std::vector<VelLuaSource>& files, unsigned targetSizeT);

struct VelLuaGlobal {
  std::string name;
  std::string type;  // Lua's type name: string, number, boolean, table, function, ...
  std::string text;  // the value when it is a string
};

struct VelLuaLimits {
  uint64_t instructions = 10000000;
  size_t memoryBytes = size_t(64) << 20;
};

struct VelLuaGlobalsResult {
  bool ok = false;
  std::string message;  // "name:line: message" when the script fails
  std::vector<VelLuaGlobal> globals;  // sorted by name
};

// Runs a configuration script in a fresh state with the base, string, table and math libraries and
// os's reading functions (getenv, time, clock, date, difftime; no file loading, no io, package or
// debug), stopped after limits.instructions or past limits.memoryBytes, and lists the globals it
// defined or changed.
VelLuaGlobalsResult VelConfigurationGlobals(const VelLuaSource& configuration, const VelLuaLimits& limits = {});
// Several scripts run in turn in one state (the instructions counted over all of them).
VelLuaGlobalsResult VelConfigurationGlobalsOf(const std::vector<VelLuaSource>& scripts, const VelLuaLimits& limits = {});
