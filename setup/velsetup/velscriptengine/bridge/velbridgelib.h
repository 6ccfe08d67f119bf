// velbridgelib.h - what the native bridge registers: its four types and the library cache.
#pragma once

struct lua_State;

int luaopen_AString(lua_State* L);
int luaopen_WString(lua_State* L);
int luaopen_RawBuffer(lua_State* L);
int luaopen_DllManager(lua_State* L);
// The global GLibTab, the cache of libraries the scripts load.
void VelCreateGLibTab(lua_State* L);
