// stubs_bridge.cpp - placeholders until the native bridge lands: empty library tables.
#include <lua.hpp>

#include "velhostlib.h"

static int empty_library(lua_State* L) {
  lua_newtable(L);
  return 1;
}

int luaopen_AString(lua_State* L) { return empty_library(L); }
int luaopen_WString(lua_State* L) { return empty_library(L); }
int luaopen_RawBuffer(lua_State* L) { return empty_library(L); }
int luaopen_DllManager(lua_State* L) { return empty_library(L); }

void VelCreateGLibTab(lua_State* L) {
  lua_newtable(L);
  lua_setglobal(L, "GLibTab");
}
