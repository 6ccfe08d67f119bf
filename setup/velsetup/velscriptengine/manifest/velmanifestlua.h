// velmanifestlua.h - the host functions of the install manifest.
#pragma once

struct lua_State;

int Lua_WriteInstallManifest(lua_State* L);
int Lua_RemoveInstalledFiles(lua_State* L);
// Upgrades and repairs: the old version's files the new one did not write go, the new list is kept.
int Lua_ReplaceInstallManifest(lua_State* L);
int Lua_InstalledSize(lua_State* L);
