// stubs_shell.cpp - placeholders until this family of host functions lands.
#include "velhostlib.h"
#include "velhoststub.h"

VEL_HOST_STUB(Lua_RegSvr32)
VEL_HOST_STUB(Lua_RegistDll)
VEL_HOST_STUB(Lua_CreateShortcut)
VEL_HOST_STUB(Lua_Exec)
VEL_HOST_STUB(Lua_ExplorerExec)
VEL_HOST_STUB(Lua_ShellExec)
VEL_HOST_STUB(Lua_MsgBox)
VEL_HOST_STUB(Lua_Logout)
VEL_HOST_STUB(Lua_HttpPost)
