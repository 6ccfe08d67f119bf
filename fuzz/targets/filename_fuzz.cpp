// filename_fuzz.cpp - the install script's reading of the setup program's file name and of the
// switches the host read from its command line (VELSE_BeforeInit of scripts/instscript.lua), run by
// Lua 5.2 with the shipped configuration. The host functions are stand-ins; the file name and the
// arguments come from the input and the switches reach the script as the host hands them over.
// Any script error is a finding: the setup would stop with exit code 2 only because of the name
// it was saved under or the switches it was given.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <lua.hpp>

#include "commandline.h"
#include "fuzzinput.h"
#include "velscriptcontract.h"

namespace {

// The shipped configuration, the shared helpers and the install chunk, in the product's order.
const char* const kScripts[] = {"global_var.lua", "common.lua", "instscript.lua"};

// Stand-ins of the host library and the native bridge, enough for the start-up event.
const char kStandIns[] = R"lua(
local function none() end
local function zero() return 0 end
Lua_Logout = none
Lua_GetOSVersion = function() return 6 end
Lua_IsWow64 = function() return false end
Lua_ExpandEnv = function(text) return text end
Lua_RegQuery = function() return nil end
Lua_MsgBox = function() return 1 end
Lua_GetInstallScope = function() return "machine", true end
local library = {Get = function() return zero end}
GLibTab = setmetatable({}, {__index = function() return library end})
RawBuffer = {New = function() return {OffsetGetAsUInt32 = zero} end}
WString = {New = function() return {} end}
os.exit = function(code) error("os.exit(" .. tostring(code) .. ")", 0) end
)lua";

struct Chunk {
  std::string name;
  std::string bytes;
};

std::vector<Chunk> g_chunks;
std::string g_moduleName;
std::vector<std::string> g_arguments;

int get_module_file_name(lua_State* L) {
  lua_pushlstring(L, g_moduleName.data(), g_moduleName.size());
  return 1;
}

// UTF-16 units as UTF-8, each unit on its own (a surrogate gives three bytes).
std::string utf8_of_units(const VelString& text) {
  std::string out;
  for (VelChar c : text) {
    const unsigned u = static_cast<unsigned>(c);
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      out.push_back(static_cast<char>(0xC0 | u >> 6));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | u >> 12));
      out.push_back(static_cast<char>(0x80 | (u >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

// The host's hand-over: the switches as the scripts' globals, before their first event.
void hand_switches_to_script(lua_State* L) {
  std::vector<VelString> arguments;
  for (const std::string& argument : g_arguments) arguments.push_back(Utf16FromBytes<VelChar>(argument));
  for (const SwitchGlobal& global : SwitchGlobals(ReadCommandLineSwitches(arguments))) {
    if (const bool* flag = std::get_if<bool>(&global.value)) lua_pushboolean(L, *flag);
    if (const double* number = std::get_if<double>(&global.value)) lua_pushnumber(L, *number);
    if (const VelString* text = std::get_if<VelString>(&global.value)) {
      const std::string utf8 = utf8_of_units(*text);
      lua_pushlstring(L, utf8.data(), utf8.size());
    }
    lua_setglobal(L, global.name);
  }
}

int dump_writer(lua_State*, const void* p, size_t size, void* out) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
  return 0;
}

// Windows names a file with at most 255 UTF-16 units; the scripts match patterns over the name
// after the last backslash, so longer names are no input the setup can get.
bool name_fits(const std::string& path) {
  size_t units = 0;
  for (size_t i = path.rfind('\\') == std::string::npos ? 0 : path.rfind('\\') + 1; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return units <= 255;
}

[[noreturn]] void fail(lua_State* L, const char* what) {
  std::fprintf(stderr, "%s: %s\n", what, lua_tostring(L, -1));
  std::abort();
}

}  // namespace

// The scripts are compiled once; each input runs them in a fresh state.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  lua_State* L = luaL_newstate();
  for (const char* script : kScripts) {
    const std::string path = std::string(VEL_SCRIPTS_DIR "/") + script;
    if (luaL_loadfile(L, path.c_str()) != LUA_OK) fail(L, "loading the scripts");
    Chunk chunk{std::string("@") + script, std::string()};
    lua_dump(L, dump_writer, &chunk.bytes);
    lua_pop(L, 1);
    g_chunks.push_back(chunk);
  }
  lua_close(L);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  g_moduleName = in.Piece('\n');
  g_arguments.clear();
  while (in.Left() > 0) g_arguments.push_back(in.Piece('\n'));
  if (!name_fits(g_moduleName)) return 0;

  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_dostring(L, kStandIns) != LUA_OK) fail(L, "stand-ins");
  lua_register(L, "Lua_GetModuleFileName", get_module_file_name);
  for (const Chunk& chunk : g_chunks) {
    if (luaL_loadbufferx(L, chunk.bytes.data(), chunk.bytes.size(), chunk.name.c_str(), "b") != LUA_OK ||
        lua_pcall(L, 0, 0, 0) != LUA_OK)
      fail(L, "running the scripts");
  }
  hand_switches_to_script(L);
  lua_getglobal(L, kVelEventBeforeInit);
  if (lua_pcall(L, 0, 0, 0) != LUA_OK) fail(L, kVelEventBeforeInit);
  lua_close(L);
  return 0;
}
