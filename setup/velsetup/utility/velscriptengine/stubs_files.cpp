// stubs_files.cpp - placeholders until this family of host functions lands.
#include "velhostlib.h"
#include "velhoststub.h"

// Each line hands one file host function to VEL_HOST_STUB; Ex names sit beside their plain forms,
// as DeleteDirectoriesEx does beside DeleteDirectories in the engine.
VEL_HOST_STUB(Lua_CreateDirectory)
VEL_HOST_STUB(Lua_CopyFile)
VEL_HOST_STUB(Lua_MoveFile)
VEL_HOST_STUB(Lua_RenameFile)
VEL_HOST_STUB(Lua_DeleteFile)
VEL_HOST_STUB(Lua_DeleteFileEx)
VEL_HOST_STUB(Lua_RegVarByCSIDL)
VEL_HOST_STUB(Lua_DelFileRecursive)
VEL_HOST_STUB(Lua_DelFileRecursiveEx)
VEL_HOST_STUB(Lua_DeleteFileAfterReboot)
VEL_HOST_STUB(Lua_GetTempFileName)
VEL_HOST_STUB(Lua_GetTempPath)
VEL_HOST_STUB(Lua_ExpandEnv)
VEL_HOST_STUB(Lua_PathFileExists)
VEL_HOST_STUB(Lua_PathYetAnotherMakeUniqueName)
