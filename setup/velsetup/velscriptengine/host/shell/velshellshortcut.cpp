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
#include "veltransaction.h"
#include "debugtrace.h"

static std::optional<std::wstring> optional_text(lua_State* L, int idx) {
  if (lua_isnil(L, idx)) return std::nullopt;
  return VelCheckWide(L, idx);
}

// The folder above the shortcut (made when missing) and the shortcut file itself are journaled
// first; false when they cannot be, and nothing is made then.
static bool make_parent_folder(const std::wstring& linkPath) {
  const std::wstring folder = VelParentPath(linkPath);
  if (!folder.empty() && !VelPathExists(folder)) {
    if (!VelJournalBeforeCreateFolder(folder)) return false;
    SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  }
  return VelJournalBeforeWriteFile(linkPath);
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
  if (!make_parent_folder(linkPath)) {
    DebugTrace(L"Lua_CreateShortcut: %s cannot be journaled (%u)\r\n", linkPath.c_str(), (unsigned)GetLastError());
    lua_pushboolean(L, 0);
    return 1;
  }
  VelComScope com;
  const bool saved = PathIsURLW(target.c_str())
                         ? VelSaveUrlShortcut(target, linkPath)
                         : VelSaveShellLink(VelExpandEnv(target), arguments, description, linkPath);
  lua_pushboolean(L, saved);
  return 1;
}
