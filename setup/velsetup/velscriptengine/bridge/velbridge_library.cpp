// velbridge_library.cpp - GLibTab, DllManager and the script functions that call native exports.
#include <windows.h>
#include <shlwapi.h>

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "krdllsearch.h"
#include "debugtrace.h"
#include "velbridge.h"
#include "velbridge_call.h"
#include "velbridgelib.h"
#include "velluaarg.h"
#include "velprocess.h"
#include "veltransaction.h"

// The payload's libraries the scripts loaded by full path and still hold, one entry per load: a
// rollback at the process end must be able to delete their files, so they are released first.
static std::mutex g_payloadMutex;
static std::vector<HMODULE> g_payloadLibraries;

static void release_payload_libraries() {
  if (!VelTransactionActive()) return;
  std::lock_guard<std::mutex> lock(g_payloadMutex);
  for (HMODULE module : g_payloadLibraries) FreeLibrary(module);
  g_payloadLibraries.clear();
}

static void note_payload_library(HMODULE module) {
  // Registered after the transaction's own hook, so it runs before the rollback.
  static const bool hooked = (VelOnProcessEnd(release_payload_libraries), true);
  (void)hooked;
  std::lock_guard<std::mutex> lock(g_payloadMutex);
  g_payloadLibraries.push_back(module);
}

static void forget_payload_library(HMODULE module) {
  std::lock_guard<std::mutex> lock(g_payloadMutex);
  const auto found = std::find(g_payloadLibraries.begin(), g_payloadLibraries.end(), module);
  if (found != g_payloadLibraries.end()) g_payloadLibraries.erase(found);
}

// Loads by the text of the value at idx (a number gives its decimal text); nullptr when the
// value is neither a string nor a number or the system cannot load it.
static HMODULE load_by_name(lua_State* L, int idx) {
  int type = lua_type(L, idx);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::wstring name = VelArgWide(L, idx);  // a number key stays a number in the cache
  // A payload DLL named by its full path takes its own dependencies from its folder.
  if (!PathIsRelativeW(name.c_str())) {
    const HMODULE module = KRLoadLibraryFullPath(name);
    if (module) note_payload_library(module);
    return module;
  }
  // A name alone means a system library: a DLL planted beside the setup program never loads.
  return KRLoadSystemLibrary(name);
}

static void push_library(lua_State* L, HMODULE module) {
  HMODULE* block = static_cast<HMODULE*>(lua_newuserdata(L, sizeof(HMODULE)));
  *block = module;
  luaL_setmetatable(L, kDllManagerMeta);
}

// GLibTab.__index(t, key): runs only for keys not yet in the table.
static int glibtab_index(lua_State* L) {
  HMODULE module = load_by_name(L, 2);
  if (!module) {
    lua_pushnil(L);
    return 1;
  }
  push_library(L, module);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, -2);
  lua_rawset(L, 1);
  return 1;
}

// DllManager.Load(name): the name is the last argument, so both . and : calls work.
static int dllmanager_load(lua_State* L) {
  HMODULE module = load_by_name(L, lua_gettop(L));
  if (!module) {
    DWORD error = GetLastError();
    lua_pushnil(L);
    lua_pushnumber(L, error);
    return 2;
  }
  push_library(L, module);
  return 1;
}

// The handle is cleared, so a second UnLoad cannot release a reference another holder owns.
static int dllmanager_unload(lua_State* L) {
  HMODULE* block = static_cast<HMODULE*>(luaL_testudata(L, 1, kDllManagerMeta));
  if (block && *block) {
    forget_payload_library(*block);
    FreeLibrary(*block);  // the script owns this reference: released when it says so, not by an owner
    *block = nullptr;
  }
  lua_pushnil(L);
  return 1;
}

// One argument word by the script value's type; refused types raise the script error.
static VelWord argument_word(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TNIL:
      return 0;
    case LUA_TBOOLEAN:
      return lua_toboolean(L, idx) ? 1u : 0u;
    case LUA_TNUMBER:
      return VelBridgeMachineWord(L, idx, VelBridgeRounded(L, idx));
    case LUA_TSTRING:
      return reinterpret_cast<VelWord>(lua_tostring(L, idx));
    case LUA_TLIGHTUSERDATA:
    case LUA_TUSERDATA:
      return reinterpret_cast<VelWord>(lua_touserdata(L, idx));
    default:
      luaL_error(L, "unknow argument type");
      return 0;
  }
}

static bool rettype_is(lua_State* L, const char* name) {
  return lua_type(L, lua_upvalueindex(1)) == LUA_TSTRING &&
         strcmp(lua_tostring(L, lua_upvalueindex(1)), name) == 0;
}

// "int", "uint" and "bool" read the low 32 bits (what a 32-bit return type leaves in EAX/RAX;
// on x64 the upper half is undefined); the addresses take the whole word.
static void push_result(lua_State* L, VelWord value) {
  const uint32_t low = static_cast<uint32_t>(value);
  if (rettype_is(L, "int"))
    lua_pushnumber(L, static_cast<int32_t>(low));
  else if (rettype_is(L, "uint"))
    lua_pushnumber(L, low);
  else if (rettype_is(L, "bool"))
    lua_pushboolean(L, low != 0);
  else if (rettype_is(L, "astr"))
    VelBridgePushAnsi(L, reinterpret_cast<const char*>(value), SIZE_MAX);
  else if (rettype_is(L, "wstr"))
    VelBridgePushWide(L, reinterpret_cast<const wchar_t*>(value), SIZE_MAX);
  else if (rettype_is(L, "ptr"))
    lua_pushlightuserdata(L, reinterpret_cast<void*>(value));
  else
    lua_pushnil(L);
}

// f(a1, ..., an). Upvalues: (1) rettype, (2) caller cleans the stack (cdecl), (3) address.
static int native_call(lua_State* L) {
  const void* fn = lua_touserdata(L, lua_upvalueindex(3));
  if (!fn) {
    lua_pushnumber(L, 0);
    return 1;
  }
  const bool callerCleans = lua_toboolean(L, lua_upvalueindex(2)) != 0;
  const int n = lua_gettop(L);
  if (static_cast<size_t>(n) > kVelMaxNativeArgs)
    luaL_error(L, "too many arguments for a native call (%d, at most %d)", n, (int)kVelMaxNativeArgs);
  // Lua-owned scratch: a script error may leave this function at any point.
  VelWord* words = static_cast<VelWord*>(lua_newuserdata(L, (n ? n : 1) * sizeof(VelWord)));
  for (int i = n; i >= 1; --i) words[i - 1] = argument_word(L, i);

  const VelNativeCallResult r = VelCallNative(fn, words, static_cast<size_t>(n), callerCleans);
  const DWORD error = GetLastError();
  if (r.stackError != 0) {
#if defined(_WIN64)
    luaL_error(L, "native function %p returned with the stack %d bytes off the x64 convention",
               fn, (int)r.stackError);
#else
    luaL_error(L,
               "native function %p returned with the stack %d bytes off its %s convention "
               "(wrong convention or argument count)",
               fn, (int)r.stackError, callerCleans ? "cdecl" : "stdcall");
#endif
  }
  push_result(L, r.value);
  lua_pushnumber(L, error);
  return 2;
}

// lib:Get(name [, rettype [, cdecl]]) -> function, 0 | nil, error code | nil, "hModule is nil"
static int dllmanager_get(lua_State* L) {
  HMODULE* block = static_cast<HMODULE*>(luaL_testudata(L, 1, kDllManagerMeta));
  if (!block || !*block) {
    DebugTrace(L"if (nullptr == phMod)");
    lua_pushnil(L);
    lua_pushliteral(L, "hModule is nil");
    return 2;
  }
  const int type = lua_type(L, 2);
  lua_pushvalue(L, 2);
  const char* name = (type == LUA_TSTRING || type == LUA_TNUMBER) ? lua_tostring(L, -1) : "";
  FARPROC fn = GetProcAddress(*block, name);
  lua_pop(L, 1);
  if (!fn) {
    DWORD error = GetLastError();
    OutputDebugStringW(L"if (nullptr == pfn)");
    lua_pushnil(L);
    lua_pushnumber(L, error);
    return 2;
  }
  // rettype and cdecl: arguments 3 and 4, or the last two when more are given.
  const int n = lua_gettop(L);
  const int first = n > 4 ? n - 1 : 3;
  for (int idx = first; idx <= first + 1; ++idx) {
    if (idx <= n)
      lua_pushvalue(L, idx);
    else
      lua_pushnil(L);
  }
  lua_pushlightuserdata(L, reinterpret_cast<void*>(fn));
  lua_pushcclosure(L, native_call, 3);
  lua_pushnumber(L, 0);
  return 2;
}

int luaopen_DllManager(lua_State* L) {
  luaL_newmetatable(L, kDllManagerMeta);
  lua_pushvalue(L, -1);
  lua_setfield(L, -2, "__index");
  const luaL_Reg methods[] = {{"UnLoad", dllmanager_unload}, {"Get", dllmanager_get}, {nullptr, nullptr}};
  luaL_setfuncs(L, methods, 0);
  lua_pop(L, 1);
  const luaL_Reg functions[] = {{"Load", dllmanager_load}, {nullptr, nullptr}};
  luaL_newlib(L, functions);
  return 1;
}

void VelCreateGLibTab(lua_State* L) {
  lua_newtable(L);
  luaL_newmetatable(L, kGLibTabMeta);
  lua_pushcfunction(L, glibtab_index);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_setglobal(L, "GLibTab");
}
