// velhoststub.h - placeholder for a host function whose family is not built yet.
#pragma once
#include <lua.hpp>

#define VEL_HOST_STUB(fn) \
  int fn(lua_State* L) { return luaL_error(L, "%s is not available in this build", #fn); }
