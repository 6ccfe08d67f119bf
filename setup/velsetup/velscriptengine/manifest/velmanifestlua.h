// velmanifestlua.h - the host functions of the install manifest.
#pragma once

struct lua_State;

int Lua_WriteInstallManifest(lua_State* L);
int Lua_RemoveInstalledFiles(lua_State* L);
