// velhostfiles.h - the host functions of files, folders, paths and the install folder.
#pragma once

struct lua_State;

// velhostfiles.cpp
int Lua_CreateDirectory(lua_State* L);
int Lua_CopyFile(lua_State* L);
int Lua_MoveFile(lua_State* L);
int Lua_RenameFile(lua_State* L);
int Lua_DeleteFile(lua_State* L);
int Lua_DeleteFileEx(lua_State* L);
int Lua_DelFileRecursive(lua_State* L);
int Lua_DelFileRecursiveEx(lua_State* L);
int Lua_DeleteFileAfterReboot(lua_State* L);
// velhostpaths.cpp
int Lua_RegVarByCSIDL(lua_State* L);
int Lua_GetTempFileName(lua_State* L);
int Lua_GetTempPath(lua_State* L);
int Lua_ExpandEnv(lua_State* L);
int Lua_PathFileExists(lua_State* L);
int Lua_PathYetAnotherMakeUniqueName(lua_State* L);
// velhostacl.cpp, velhostinstallfolder.cpp
int Lua_ProtectInstallFolder(lua_State* L);
int Lua_CheckInstallFolder(lua_State* L);
