// velhostprocess.h - the host functions of processes, services and the system.
#pragma once

// Declared only, so this header can be included without the Lua headers.
struct lua_State;

// process_functions.cpp
int Lua_TaskKill(lua_State* L);
int Lua_KillAllTaskByName(lua_State* L);
int Lua_KillExplorerByShellTray(lua_State* L);
// Returns one number per matching process, or -1 when none match.
int Lua_GetProcessId(lua_State* L);
int Lua_GetImagePathByPid(lua_State* L);
int Lua_EnablePrivilege(lua_State* L);
int Lua_ExitWindows(lua_State* L);
// system_functions.cpp
int Lua_SCM(lua_State* L);
int Lua_GetOSVersion(lua_State* L);
int Lua_IsWow64(lua_State* L);
int Lua_GetModuleFileName(lua_State* L);
int Lua_GetCommandLineArgv(lua_State* L);
int Lua_GetDriverInstallPath(lua_State* L);
// velhostundo.cpp
int Lua_WithoutUndo(lua_State* L);
int Lua_OnRollback(lua_State* L);
int Lua_SaveService(lua_State* L);
// Returns two values: the scope word and whether the process is elevated.
int Lua_GetInstallScope(lua_State* L);
