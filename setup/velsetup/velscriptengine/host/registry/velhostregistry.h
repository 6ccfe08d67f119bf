// velhostregistry.h - the host functions of the registry.
#pragma once

struct lua_State;

int Lua_RegQuery(lua_State* L);
int Lua_RegAdd(lua_State* L);
int Lua_RegDel(lua_State* L);
