// velhostinstallfolder.cpp - Lua_CheckInstallFolder: the install folder rule for the scripts.
#include <windows.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "debugtrace.h"
#include "velhostfiles.h"
#include "velinstallfolder.h"
#include "velluaarg.h"
#include "velmanifest.h"
#include "velstring.h"

// (path, base name, product file names...) -> the normalised folder to install into; or nil and the
// reason, in English. Without a base name the folder is taken as given (no parent step); the
// install manifest always marks the product's own folder, the further names too.
int Lua_CheckInstallFolder(lua_State* L) {
  const std::wstring typed = VelArgWide(L, 1);
  const std::wstring baseName = VelArgWide(L, 2);
  std::vector<std::wstring> productFiles = {VelUtf8ToWide(kVelManifestFile)};
  for (int i = 3; i <= lua_gettop(L); ++i) productFiles.push_back(VelArgWide(L, i));
  const VelInstallFolderVerdict verdict = VelCheckInstallFolder(typed, baseName, productFiles);
  if (verdict.Accepted()) {
    VelPushWide(L, verdict.folder);
    return 1;
  }
  DebugTrace(L"install folder refused: %s\r\n", typed.c_str());
  lua_pushnil(L);
  lua_pushstring(L, VelFolderRefusalText(verdict.refusal));
  return 2;
}
