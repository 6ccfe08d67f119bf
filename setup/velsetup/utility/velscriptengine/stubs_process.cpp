// stubs_process.cpp - placeholders until this family of host functions lands.
#include "velhostlib.h"
#include "velhoststub.h"

// Each line hands one process or system host function to VEL_HOST_STUB, whereas a finished one
// such as Lua_MsgBox reads the lua_State and returns its result count.
VEL_HOST_STUB(Lua_TaskKill)
VEL_HOST_STUB(Lua_SCM)
VEL_HOST_STUB(Lua_GetOSVersion)
VEL_HOST_STUB(Lua_IsWow64)
VEL_HOST_STUB(Lua_GetProcessId)
VEL_HOST_STUB(Lua_ExitWindows)
VEL_HOST_STUB(Lua_GetModuleFileName)
VEL_HOST_STUB(Lua_GetCommandLineArgv)
VEL_HOST_STUB(Lua_EnablePrivilege)
VEL_HOST_STUB(Lua_GetImagePathByPid)
VEL_HOST_STUB(Lua_GetDriverInstallPath)
VEL_HOST_STUB(Lua_KillAllTaskByName)
VEL_HOST_STUB(Lua_KillExplorerByShellTray)
