// velshellshortcut.cpp - Lua_CreateShortcut: program, document and Internet shortcuts for scripts.
#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <lua.hpp>

#include <optional>

#include "velcomscope.h"
#include "velpath.h"
#include "velshelllink.h"
#include "velhostshell.h"
#include "velluaarg.h"

static std::optional<std::wstring> optional_text(lua_State* L, int idx) {
  if (lua_isnil(L, idx)) return std::nullopt;
  return VelCheckWide(L, idx);
}

static void make_parent_folder(const std::wstring& linkPath) {
  const std::wstring folder = VelParentPath(linkPath);
  if (!folder.empty() && !VelPathExists(folder))
    SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
}

// (target, shortcut path [, arguments, description]): arguments and description count only when
// four or more arguments are passed, and each only when it is not nil.
int Lua_CreateShortcut(lua_State* L) {
  const int count = lua_gettop(L);
  const std::wstring target = VelOptWide(L, 1, L"");
  const std::wstring linkPath = VelExpandEnv(VelOptWide(L, 2, L""));
  std::optional<std::wstring> arguments, description;
  if (count >= 4) {
    arguments = optional_text(L, 3);
    description = optional_text(L, 4);
  }
  VelComScope com;
  make_parent_folder(linkPath);
  const bool saved = PathIsURLW(target.c_str())
                         ? VelSaveUrlShortcut(target, linkPath)
                         : VelSaveShellLink(VelExpandEnv(target), arguments, description, linkPath);
  lua_pushboolean(L, saved);
  return 1;
}
