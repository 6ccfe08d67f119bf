// velhostlib.cpp - the engine's wiring file: the table of every host function and bridge type.
#include "velhostlib.h"

#include <lua.hpp>

#include "velbridgelib.h"
#include "velextractlua.h"
#include "velhostfiles.h"
#include "velhostnet.h"
#include "velhostprocess.h"
#include "velhostregistry.h"
#include "velhostshell.h"
#include "velmanifestlua.h"

// Walked only by the range-for loop in VelOpenHostLibraries, so neither this table nor the next
// one needs the null terminator entry that luaL_setfuncs would expect.
static const luaL_Reg kBridgeLibs[] = {
    {"AString", luaopen_AString},
    {"WString", luaopen_WString},
    {"RawBuffer", luaopen_RawBuffer},
    {"DllManager", luaopen_DllManager},
};

// In the order the scripts have always found them registered.
static const luaL_Reg kHostFunctions[] = {
    {"Lua_UnCompress7z", Lua_UnCompress7z},
    {"Lua_RegSvr32", Lua_RegSvr32},
    {"Lua_RegistDll", Lua_RegistDll},
    {"Lua_RegQuery", Lua_RegQuery},
    {"Lua_RegAdd", Lua_RegAdd},
    {"Lua_RegDel", Lua_RegDel},
    {"Lua_CreateShortcut", Lua_CreateShortcut},
    {"Lua_CreateDirectory", Lua_CreateDirectory},
    {"Lua_CopyFile", Lua_CopyFile},
    {"Lua_MoveFile", Lua_MoveFile},
    {"Lua_RenameFile", Lua_RenameFile},
    {"Lua_DeleteFile", Lua_DeleteFile},
    {"Lua_DeleteFileEx", Lua_DeleteFileEx},
    {"Lua_Exec", Lua_Exec},
    {"Lua_ExplorerExec", Lua_ExplorerExec},
    {"Lua_TaskKill", Lua_TaskKill},
    {"Lua_SCM", Lua_SCM},
    {"Lua_RegVarByCSIDL", Lua_RegVarByCSIDL},
    {"Lua_ExtractResource", Lua_ExtractResource},
    {"Lua_GetOSVersion", Lua_GetOSVersion},
    {"Lua_Logout", Lua_Logout},
    {"Lua_MsgBox", Lua_MsgBox},
    {"Lua_DelFileRecursive", Lua_DelFileRecursive},
    {"Lua_DelFileRecursiveEx", Lua_DelFileRecursiveEx},
    {"Lua_DeleteFileAfterReboot", Lua_DeleteFileAfterReboot},
    {"Lua_IsWow64", Lua_IsWow64},
    {"Lua_GetProcessId", Lua_GetProcessId},
    {"Lua_ExitWindows", Lua_ExitWindows},
    {"Lua_GetModuleFileName", Lua_GetModuleFileName},
    {"Lua_GetCommandLineArgv", Lua_GetCommandLineArgv},
    {"Lua_EnablePrivilege", Lua_EnablePrivilege},
    {"Lua_GetTempFileName", Lua_GetTempFileName},
    {"Lua_GetTempPath", Lua_GetTempPath},
    {"Lua_ExpandEnv", Lua_ExpandEnv},
    {"Lua_GetImagePathByPid", Lua_GetImagePathByPid},
    {"Lua_GetDriverInstallPath", Lua_GetDriverInstallPath},
    {"Lua_KillAllTaskByName", Lua_KillAllTaskByName},
    {"Lua_KillExplorerByShellTray", Lua_KillExplorerByShellTray},
    {"Lua_PathFileExists", Lua_PathFileExists},
    {"Lua_PathYetAnotherMakeUniqueName", Lua_PathYetAnotherMakeUniqueName},
    {"Lua_CheckInstallFolder", Lua_CheckInstallFolder},
    {"Lua_ShellExec", Lua_ShellExec},
    {"Lua_HttpPost", Lua_HttpPost},
    {"Lua_WriteInstallManifest", Lua_WriteInstallManifest},
    {"Lua_RemoveInstalledFiles", Lua_RemoveInstalledFiles},
    {"Lua_ProtectInstallFolder", Lua_ProtectInstallFolder},
    {"Lua_WithoutUndo", Lua_WithoutUndo},
    {"Lua_OnRollback", Lua_OnRollback},
    {"Lua_SaveService", Lua_SaveService},
    {"Lua_GetInstallScope", Lua_GetInstallScope},
    {"Lua_ReplaceInstallManifest", Lua_ReplaceInstallManifest},
    {"Lua_InstalledSize", Lua_InstalledSize},
};

// Bridge libraries are registered first, then VelCreateGLibTab runs, then every host function
// becomes a plain global under its table name. Scripts therefore call host functions directly, not
// through a library table. If two entries shared a name, lua_setglobal would let the later one
// replace the earlier.
void VelOpenHostLibraries(lua_State* L) {
  for (const luaL_Reg& lib : kBridgeLibs) {
    // The last argument 1 also stores each module as a global of the same name. luaL_requiref
    // leaves the module table on the stack, so the pop keeps the stack level unchanged across the
    // loop.
    luaL_requiref(L, lib.name, lib.func, 1);
    lua_pop(L, 1);
  }
  VelCreateGLibTab(L);
  for (const luaL_Reg& fn : kHostFunctions) {
    // Each function is pushed with no upvalues, and lua_setglobal pops it again, so the stack ends
    // as it began.
    lua_pushcfunction(L, fn.func);
    lua_setglobal(L, fn.name);
  }
}
