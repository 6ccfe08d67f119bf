// velhostundo.cpp - the scripts' part in the install transaction: steps kept, undo commands, scope.
#include <windows.h>
#include <shlwapi.h>

#include <lua.hpp>

#include <string>

#include "debugtrace.h"
#include "velhostprocess.h"
#include "velinstallscope.h"
#include "velluaarg.h"
#include "velshellrun.h"
#include "veltransaction.h"

// Lua_WithoutUndo(fn, ...) -> fn's results. What fn changes is kept by a rollback; an error in fn
// is raised again once journaling runs again.
int Lua_WithoutUndo(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  int status;
  {
    const VelJournalPause pause;
    status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
  }
  if (status != LUA_OK) return lua_error(L);
  return lua_gettop(L);
}

// Lua_OnRollback(program, params [, verb]) -> bool. A rollback runs program (a bare name: the
// system folder's) with params and waits; with a verb, opens program with that shell verb.
int Lua_OnRollback(lua_State* L) {
  const std::wstring given = VelExpandEnv(VelCheckWide(L, 1));
  const std::wstring params = VelOptWide(L, 2, L"");
  const std::wstring verb = VelOptWide(L, 3, L"");
  const std::wstring program = VelResolveBareProgram(given);
  if (program.empty() || PathIsRelativeW(program.c_str())) {
    DebugTrace(L"Lua_OnRollback: %s is no absolute path nor a system program\r\n", given.c_str());
    lua_pushboolean(L, 0);
    return 1;
  }
  const bool ok = VelJournalOnRollback(program, params, verb);
  if (!ok) DebugTrace(L"Lua_OnRollback: %s not journaled (%u)\r\n", program.c_str(), (unsigned)GetLastError());
  lua_pushboolean(L, ok);
  return 1;
}

// Lua_SaveService(name) -> bool: the service as it is now is what a rollback restores; for
// scripts that change it through outside programs (sc.exe).
int Lua_SaveService(lua_State* L) {
  const std::wstring name = VelCheckWide(L, 1);
  const bool ok = VelJournalSaveService(name);
  if (!ok) DebugTrace(L"Lua_SaveService: %s not journaled (%u)\r\n", name.c_str(), (unsigned)GetLastError());
  lua_pushboolean(L, ok);
  return 1;
}

// Lua_SaveFile(path) -> bool: a file an outside program (a payload library's export) is about to
// write is journaled as the host's own writes are: an existing one is kept aside, a new one removed
// on rollback.
int Lua_SaveFile(lua_State* L) {
  const std::wstring path = VelExpandEnv(VelCheckWide(L, 1));
  const bool ok = VelJournalBeforeWriteFile(path);
  if (!ok) DebugTrace(L"Lua_SaveFile: %s not journaled (%u)\r\n", path.c_str(), (unsigned)GetLastError());
  lua_pushboolean(L, ok);
  return 1;
}

// Lua_GetInstallScope() -> "machine" or "user", and whether the process is elevated.
int Lua_GetInstallScope(lua_State* L) {
  lua_pushstring(L, VelCurrentInstallScope() == VelInstallScope::kUser ? "user" : "machine");
  lua_pushboolean(L, VelProcessIsElevated());
  return 2;
}
