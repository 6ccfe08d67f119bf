// velhostnet.h - the host function of the network: the HTTP post.
#pragma once

struct lua_State;

int Lua_HttpPost(lua_State* L);
