// process_functions.cpp - host functions that find and end processes and adjust privileges.
#include <windows.h>

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

#include "velprocesstoolhelp.h"
#include "velhostprocess.h"
#include "velluaarg.h"

// Script numbers become the nearest integer.
static long long nearest_integer(lua_State* L, int idx) {
  return std::llround(lua_tonumber(L, idx));
}

// Index of the last argument; 1 when there is none, so that checks name argument #1.
static int last_arg(lua_State* L) { return std::max(lua_gettop(L), 1); }

// A process id, or an executable name looked up in a snapshot (kNoProcess when not running).
static DWORD resolve_process(lua_State* L, int idx) {
  if (lua_isnumber(L, idx)) return static_cast<DWORD>(nearest_integer(L, idx));
  return VelFindProcessId(VelCheckWide(L, idx));
}

// With a window class, its first top-level window gets SC_CLOSE (or the caller's message) first.
static void post_to_window_class(lua_State* L) {
  if (lua_isnoneornil(L, 2)) return;
  const std::wstring windowClass = VelCheckWide(L, 2);
  UINT message = WM_SYSCOMMAND;
  WPARAM wParam = SC_CLOSE;
  LPARAM lParam = 0;
  if (!lua_isnoneornil(L, 3)) {
    message = static_cast<UINT>(nearest_integer(L, 3));
    wParam = static_cast<WPARAM>(static_cast<unsigned long>(nearest_integer(L, 4)));
    lParam = static_cast<LPARAM>(static_cast<unsigned long>(nearest_integer(L, 5)));
  }
  if (HWND window = FindWindowW(windowClass.c_str(), nullptr)) PostMessageW(window, message, wParam, lParam);
}

int Lua_TaskKill(lua_State* L) {
  post_to_window_class(L);
  const DWORD pid = resolve_process(L, 1);
  lua_pushboolean(L, pid == kNoProcess || TerminateProcessByPid(pid));
  return 1;
}

int Lua_KillAllTaskByName(lua_State* L) {
  const DWORD pid = resolve_process(L, 1);
  if (pid == kNoProcess) {
    OutputDebugStringW(L"Failed to resolve PID, returning FALSE\n");
    lua_pushboolean(L, 0);
    return 1;
  }
  lua_pushboolean(L, TerminateProcessByPid(pid));
  return 1;
}

int Lua_KillExplorerByShellTray(lua_State* L) {
  DWORD pid = 0;
  if (HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr)) GetWindowThreadProcessId(tray, &pid);
  lua_pushboolean(L, pid != 0 && VelTerminateProcess(pid, 0));
  return 1;
}

int Lua_GetProcessId(lua_State* L) {
  const std::vector<DWORD> ids = VelFindProcessIds(VelCheckWide(L, last_arg(L)));
  if (ids.empty()) {
    lua_pushnumber(L, -1);
    return 1;
  }
  luaL_checkstack(L, static_cast<int>(ids.size()), "too many processes");
  for (DWORD id : ids) lua_pushnumber(L, id);
  return static_cast<int>(ids.size());
}

int Lua_GetImagePathByPid(lua_State* L) {
  const DWORD pid = static_cast<DWORD>(nearest_integer(L, last_arg(L)));
  std::optional<std::wstring> path = VelImagePathByPid(pid);
  if (!path) return 0;
  VelPushWide(L, *path);
  return 1;
}

int Lua_EnablePrivilege(lua_State* L) {
  const int top = lua_gettop(L);
  const std::wstring name = VelCheckWide(L, top >= 2 ? top - 1 : 1);
  const bool enable = top >= 2 && lua_toboolean(L, top);
  lua_pushboolean(L, VelEnablePrivilege(name.c_str(), enable));
  return 1;
}

int Lua_ExitWindows(lua_State* L) {
  const UINT flags = static_cast<UINT>(std::llround(luaL_checknumber(L, 1)));
  const DWORD reason = static_cast<DWORD>(std::llround(luaL_optnumber(L, 2, 0)));
  VelEnablePrivilege(SE_SHUTDOWN_NAME, true);
  lua_pushboolean(L, ExitWindowsEx(flags, reason));
  return 1;
}
