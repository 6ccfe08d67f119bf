// velhostinstallfolder.cpp - Lua_CheckInstallFolder: the install folder rule for the scripts.
#include <windows.h>

#include <lua.hpp>

#include <string>

#include "debugtrace.h"
#include "velhostlib.h"
#include "velinstallfolder.h"
#include "velluaarg.h"
#include "velmanifest.h"
#include "velstring.h"

// (path, base name) -> the normalised folder to install into; or nil and the reason, in English.
int Lua_CheckInstallFolder(lua_State* L) {
  const std::wstring typed = VelArgWide(L, 1);
  const std::wstring baseName = VelArgWide(L, 2);
  const VelInstallFolderVerdict verdict = VelCheckInstallFolder(typed, baseName, VelUtf8ToWide(kVelManifestFile));
  if (verdict.Accepted()) {
    VelPushWide(L, verdict.folder);
    return 1;
  }
  DebugTrace(L"install folder refused: %s\r\n", typed.c_str());
  lua_pushnil(L);
  lua_pushstring(L, VelFolderRefusalText(verdict.refusal));
  return 2;
}
