// velhostlib.h - the one call that puts every host library into a new state.
#pragma once

struct lua_State;

// Registers the bridge's types and the host's Lua_* functions as globals. Defined by the wiring
// file at the engine's top (velhostlib.cpp), the one file that knows every host area, so the
// core below needs none of them.
void VelOpenHostLibraries(lua_State* L);
