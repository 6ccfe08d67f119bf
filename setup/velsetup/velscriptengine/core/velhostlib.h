// velhostlib.h - the host functions and bridge openers the engine registers as globals.
#pragma once

struct lua_State;

// Native bridge types and the library cache.
int luaopen_AString(lua_State* L);
int luaopen_WString(lua_State* L);
int luaopen_RawBuffer(lua_State* L);
int luaopen_DllManager(lua_State* L);
void VelCreateGLibTab(lua_State* L);

// Payload extraction.
int Lua_UnCompress7z(lua_State* L);
int Lua_ExtractResource(lua_State* L);
// Files and folders.
int Lua_CreateDirectory(lua_State* L);
int Lua_CopyFile(lua_State* L);
int Lua_MoveFile(lua_State* L);
int Lua_RenameFile(lua_State* L);
int Lua_DeleteFile(lua_State* L);
int Lua_DeleteFileEx(lua_State* L);
int Lua_RegVarByCSIDL(lua_State* L);
int Lua_DelFileRecursive(lua_State* L);
int Lua_DelFileRecursiveEx(lua_State* L);
int Lua_DeleteFileAfterReboot(lua_State* L);
int Lua_GetTempFileName(lua_State* L);
int Lua_GetTempPath(lua_State* L);
int Lua_ExpandEnv(lua_State* L);
int Lua_PathFileExists(lua_State* L);
int Lua_PathYetAnotherMakeUniqueName(lua_State* L);
int Lua_ProtectInstallFolder(lua_State* L);
int Lua_CheckInstallFolder(lua_State* L);
// The install manifest.
int Lua_WriteInstallManifest(lua_State* L);
int Lua_RemoveInstalledFiles(lua_State* L);
// Registry.
int Lua_RegQuery(lua_State* L);
int Lua_RegAdd(lua_State* L);
int Lua_RegDel(lua_State* L);
// Shell, shortcuts, COM registration.
int Lua_RegSvr32(lua_State* L);
int Lua_RegistDll(lua_State* L);
int Lua_CreateShortcut(lua_State* L);
int Lua_Exec(lua_State* L);
int Lua_ExplorerExec(lua_State* L);
int Lua_ShellExec(lua_State* L);
int Lua_MsgBox(lua_State* L);
int Lua_Logout(lua_State* L);
int Lua_HttpPost(lua_State* L);
// Processes, services, system.
int Lua_TaskKill(lua_State* L);
int Lua_SCM(lua_State* L);
int Lua_GetOSVersion(lua_State* L);
int Lua_IsWow64(lua_State* L);
int Lua_GetProcessId(lua_State* L);
int Lua_ExitWindows(lua_State* L);
int Lua_GetModuleFileName(lua_State* L);
int Lua_GetCommandLineArgv(lua_State* L);
int Lua_EnablePrivilege(lua_State* L);
int Lua_GetImagePathByPid(lua_State* L);
int Lua_GetDriverInstallPath(lua_State* L);
int Lua_KillAllTaskByName(lua_State* L);
int Lua_KillExplorerByShellTray(lua_State* L);
