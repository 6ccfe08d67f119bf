// velextractlua.h - the host functions of payload extraction.
#pragma once

struct lua_State;

int Lua_UnCompress7z(lua_State* L);
int Lua_ExtractResource(lua_State* L);
