// velluacompile.cpp - Lua 5.2's own compiler over the packer's sources, and the sandboxed run of
// a configuration script that lists its globals.
#include "velluacompile.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "velluachunk.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

namespace {

struct StateCloser {
  void operator()(lua_State* L) const { lua_close(L); }
};
using UniqueLuaState = std::unique_ptr<lua_State, StateCloser>;

// CLOSURE numbers its sub-functions in 18 bits.
constexpr size_t kMaxJoinedFiles = (size_t(1) << 18) - 1;

int append_dump(lua_State*, const void* p, size_t size, void* out) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(out);
  const auto* first = static_cast<const uint8_t*>(p);
  bytes->insert(bytes->end(), first, first + size);
  return 0;
}

std::string error_text(lua_State* L) {
  const char* text = lua_tostring(L, -1);
  if (text) return text;
  return std::string("error object is a ") + luaL_typename(L, -1) + " value";
}

// Lua names the file in most messages itself ("name:line: ..."; a long name shortened to
// "...tail"); the rest (binary chunk refused, memory, error(x, 0)) get the name in front.
std::string with_name(const std::string& name, const std::string& message) {
  if (message.rfind(name + ":", 0) == 0 || message.rfind("...", 0) == 0) return message;
  return name + ": " + message;
}

bool load_text(lua_State* L, const VelLuaSource& source, std::string& message) {
  const std::string chunkName = "@" + source.name;
  const int status = luaL_loadbufferx(L, source.text.data(), source.text.size(), chunkName.c_str(), "t");
  if (status == LUA_OK) return true;
  message = with_name(source.name, error_text(L));
  lua_pop(L, 1);
  return false;
}

// One file compiled and read back as a function tree (the dump is in this process's layout).
bool compile_one(lua_State* L, const VelLuaSource& source, VelLuaFunction& function, std::string& message) {
  if (!load_text(L, source, message)) return false;
  std::vector<uint8_t> dump;
  lua_dump(L, append_dump, &dump);
  lua_pop(L, 1);
  VelLuaChunk chunk;
  const VelLuaChunkReadResult read = VelReadLuaChunk(dump.data(), dump.size(), chunk);
  if (!read.ok()) {
    message = source.name + ": the compiled chunk does not read back: " + read.message;
    return false;
  }
  function = std::move(chunk.main);
  return true;
}

// Memory and instruction budget of the sandbox, reached from the allocator's user data.
struct Budget {
  size_t used = 0;
  size_t limit = 0;
  uint64_t steps = 0;
  uint64_t maxSteps = 0;
};

constexpr int kHookEvery = 1000;

void* limited_alloc(void* ud, void* ptr, size_t osize, size_t nsize) {
  auto* budget = static_cast<Budget*>(ud);
  const size_t old = ptr ? osize : 0;
  if (nsize == 0) {
    std::free(ptr);
    budget->used -= old;
    return nullptr;
  }
  if (nsize > old && nsize - old > budget->limit - budget->used) return nullptr;
  void* moved = std::realloc(ptr, nsize);
  if (!moved) return nullptr;
  budget->used = budget->used - old + nsize;
  return moved;
}

void count_steps(lua_State* L, lua_Debug*) {
  void* ud = nullptr;
  lua_getallocf(L, &ud);
  auto* budget = static_cast<Budget*>(ud);
  budget->steps += kHookEvery;
  if (budget->steps > budget->maxSteps) {
    // Level 0 is the running script here: the hook itself is not on the stack.
    // lua_error jumps out of this frame, so no C++ object may be alive at that point.
    luaL_where(L, 0);
    {
      const std::string text =
          "stopped: the script ran more than " + std::to_string(budget->maxSteps) + " instructions";
      lua_pushstring(L, text.c_str());
    }
    lua_concat(L, 2);
    lua_error(L);
  }
}

// The base, string, table and math libraries without the functions that read files or load
// chunks, and of os only what reads (configurations ask the environment and the clock).
void open_sandbox(lua_State* L) {
  const luaL_Reg libraries[] = {{"_G", luaopen_base}, {LUA_STRLIBNAME, luaopen_string},
                                {LUA_TABLIBNAME, luaopen_table}, {LUA_MATHLIBNAME, luaopen_math},
                                {LUA_OSLIBNAME, luaopen_os}};
  for (const luaL_Reg& library : libraries) {
    luaL_requiref(L, library.name, library.func, 1);
    lua_pop(L, 1);
  }
  for (const char* name : {"dofile", "loadfile", "load", "loadstring"}) {
    lua_pushnil(L);
    lua_setglobal(L, name);
  }
  lua_getglobal(L, LUA_OSLIBNAME);
  for (const char* name : {"execute", "exit", "remove", "rename", "tmpname", "setlocale"}) {
    lua_pushnil(L);
    lua_setfield(L, -2, name);
  }
  lua_pop(L, 1);
}

// A copy of the globals table, left on the stack.
void snapshot_globals(lua_State* L) {
  lua_newtable(L);
  lua_pushglobaltable(L);
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, -5);
  }
  lua_pop(L, 1);
}

// The sandbox and the snapshot of its globals (the result), in a protected call: the memory limit
// may be reached even there.
int prepare_sandbox(lua_State* L) {
  open_sandbox(L);
  snapshot_globals(L);
  return 1;
}

std::string string_value(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TSTRING) return std::string();
  size_t size = 0;
  const char* text = lua_tolstring(L, index, &size);
  return std::string(text, size);
}

// Globals with a string name whose value differs from the snapshot at index `before`.
std::vector<VelLuaGlobal> changed_globals(lua_State* L, int before) {
  std::vector<VelLuaGlobal> globals;
  lua_pushglobaltable(L);
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    if (lua_type(L, -2) == LUA_TSTRING) {
      lua_pushvalue(L, -2);
      lua_rawget(L, before);
      const bool same = lua_rawequal(L, -1, -2);
      lua_pop(L, 1);
      if (!same) globals.push_back({lua_tostring(L, -2), luaL_typename(L, -1), string_value(L, -1)});
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  std::sort(globals.begin(), globals.end(),
            [](const VelLuaGlobal& a, const VelLuaGlobal& b) { return a.name < b.name; });
  return globals;
}

std::string run_error(lua_State* L, int status, const std::string& name, const VelLuaLimits& limits) {
  std::string message = with_name(name, error_text(L));
  if (status == LUA_ERRMEM) message += " (the limit is " + std::to_string(limits.memoryBytes) + " bytes)";
  return message;
}

}  // namespace

VelLuaResult VelCompileLua(const std::vector<VelLuaSource>& files, unsigned targetSizeT) {
  VelLuaResult result;
  if (files.empty() || files.size() > kMaxJoinedFiles) {
    result.message = "between 1 and " + std::to_string(kMaxJoinedFiles) + " script files, not " +
                     std::to_string(files.size());
    return result;
  }
  UniqueLuaState state(luaL_newstate());
  if (!state) {
    result.message = "not enough memory for the Lua compiler";
    return result;
  }
  std::vector<VelLuaFunction> functions(files.size());
  for (size_t i = 0; i < files.size(); ++i)
    if (!compile_one(state.get(), files[i], functions[i], result.message)) return result;
  const VelLuaFunction main =
      functions.size() == 1 ? std::move(functions[0]) : VelJoinLuaFunctions(std::move(functions));
  VelLuaChunkWriteResult written = VelWriteLuaChunk(main, targetSizeT);
  if (!written.ok) {
    result.message = written.message;
    return result;
  }
  result.ok = true;
  result.chunk = std::move(written.bytes);
  return result;
}

VelLuaGlobalsResult VelConfigurationGlobals(const VelLuaSource& configuration, const VelLuaLimits& limits) {
  return VelConfigurationGlobalsOf(std::vector<VelLuaSource>{configuration}, limits);
}

VelLuaGlobalsResult VelConfigurationGlobalsOf(const std::vector<VelLuaSource>& scripts, const VelLuaLimits& limits) {
  VelLuaGlobalsResult result;
  if (scripts.empty()) {
    result.message = "no configuration script";
    return result;
  }
  const VelLuaSource& configuration = scripts.front();
  Budget budget;
  budget.limit = limits.memoryBytes;
  budget.maxSteps = limits.instructions;
  UniqueLuaState state(lua_newstate(limited_alloc, &budget));
  if (!state) {
    result.message =
        configuration.name + ": not enough memory (the limit is " + std::to_string(limits.memoryBytes) + " bytes)";
    return result;
  }
  lua_State* L = state.get();
  // The sandbox is set up unhooked; only the script itself counts against the instructions.
  lua_pushcfunction(L, prepare_sandbox);
  const int prepared = lua_pcall(L, 0, 1, 0);
  if (prepared != LUA_OK) {
    result.message = run_error(L, prepared, configuration.name, limits);
    return result;
  }
  const int before = lua_gettop(L);
  for (const VelLuaSource& script : scripts) {
    if (!load_text(L, script, result.message)) return result;
    lua_sethook(L, count_steps, LUA_MASKCOUNT, kHookEvery);
    const int status = lua_pcall(L, 0, 0, 0);
    lua_sethook(L, nullptr, 0, 0);
    if (status != LUA_OK) {
      budget.limit = static_cast<size_t>(-1);
      result.message = run_error(L, status, script.name, limits);
      return result;
    }
  }
  budget.limit = static_cast<size_t>(-1);  // listing the globals is not the script's to pay for
  result.globals = changed_globals(L, before);
  result.ok = true;
  return result;
}
