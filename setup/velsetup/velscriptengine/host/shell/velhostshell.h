// velhostshell.h - the host functions of the shell: COM registration, shortcuts, starts, boxes.
#pragma once

struct lua_State;

int Lua_RegSvr32(lua_State* L);
int Lua_RegistDll(lua_State* L);
int Lua_CreateShortcut(lua_State* L);
int Lua_Exec(lua_State* L);
int Lua_ExplorerExec(lua_State* L);
int Lua_ShellExec(lua_State* L);
int Lua_MsgBox(lua_State* L);
int Lua_Logout(lua_State* L);
