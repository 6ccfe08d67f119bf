// velhostpaths.cpp - host functions for names: temporary and unique names, special folders, expansion.
#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <lua.hpp>

#include <string>

#include "debugtrace.h"
#include "velhandle.h"
#include "velpath.h"
#include "velhostfiles.h"
#include "velluaarg.h"
#include "veltransaction.h"

// Longest folder GetTempFileNameW accepts: its result must fit MAX_PATH with a 14-character name.
constexpr size_t kTempFolderLimit = MAX_PATH - 14;

// A special folder's path; empty when the system does not know it.
static std::wstring special_folder(int csidl) {
  wchar_t buffer[MAX_PATH] = L"";
  if (!SHGetSpecialFolderPathW(nullptr, buffer, csidl, FALSE)) return std::wstring();
  return buffer;
}

int Lua_RegVarByCSIDL(lua_State* L) {
  const std::wstring name = VelArgWide(L, 1);
  const int csidl = (int)lua_tointegerx(L, 2, nullptr);
  const std::wstring folder = special_folder(csidl);
  if (folder.empty()) {
    DebugTrace(L"SHGetSpecialFolderPathW csidl=%d failed!\r\n", csidl);
    DebugTraceFailure(L"");
    lua_pushboolean(L, 0);
    return 1;
  }
  if (!SetEnvironmentVariableW(name.c_str(), folder.c_str())) {
    DebugTraceFailure(L"SetEnvironmentVariableW failed!");
    lua_pushboolean(L, 0);
    return 1;
  }
  lua_pushboolean(L, 1);
  return 1;
}

// GetTempFileNameW's own way (a number after the prefix, the first free one) with the file
// journaled before it is made, so a rollback removes it.
static bool make_journaled_temp_file(const std::wstring& folder, const std::wstring& prefix, wchar_t* name) {
  const UINT start = GetTickCount() & 0xFFFF;
  for (UINT step = 0; step < 0xFFFF; ++step) {
    const UINT unique = (start + step) % 0xFFFF + 1;
    if (!GetTempFileNameW(folder.c_str(), prefix.c_str(), unique, name)) return false;
    if (VelPathExists(name)) continue;
    if (!VelJournalBeforeWriteFile(name)) {
      DebugTrace(L"GetTempFileName: %s cannot be journaled!\r\n", name);
      return false;
    }
    UniqueFileHandle file(CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) return true;
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

int Lua_GetTempFileName(lua_State* L) {
  const std::wstring folder = VelExpandEnv(VelArgWide(L, 1));
  const std::wstring prefix = VelArgWide(L, 2);
  if (folder.size() > kTempFolderLimit) {
    DebugTrace(L"GetTempFileName: folder %s is too long!\r\n", folder.c_str());
    lua_pushnil(L);
    return 1;
  }
  wchar_t name[MAX_PATH] = L"";
  if (!make_journaled_temp_file(folder, prefix, name)) {
    lua_pushnil(L);
    return 1;
  }
  VelPushWide(L, name);
  return 1;
}

// The local application-data folder, which the scripts use as their scratch folder.
int Lua_GetTempPath(lua_State* L) {
  const std::wstring temp = VelTempFolder();
  if (temp.empty()) {
    DebugTrace(L"GetTempPath Failed!");
    VelPushWide(L, temp);
    return 1;
  }
  std::wstring folder = special_folder(CSIDL_LOCAL_APPDATA);
  if (folder.empty()) {
    DebugTrace(L"Get Local AppData Failed!");
    folder = temp;
  }
  VelPushWide(L, folder);
  return 1;
}

int Lua_ExpandEnv(lua_State* L) {
  const int last = lua_gettop(L);
  VelPushWide(L, last == 0 ? std::wstring() : VelExpandEnv(VelArgWide(L, last)));
  return 1;
}

int Lua_PathFileExists(lua_State* L) {
  const std::wstring path = VelArgWide(L, 1);
  // The shell's own check where it can: it also keeps the system's "insert a disk" box away
  // when a script probes a removable drive.
  const bool found = path.size() < MAX_PATH ? PathFileExistsW(path.c_str()) != FALSE : VelPathExists(path);
  lua_pushboolean(L, found);
  return 1;
}

int Lua_PathYetAnotherMakeUniqueName(lua_State* L) {
  const std::wstring path = VelArgWide(L, 1);
  if (path.size() >= MAX_PATH) {
    DebugTrace(L"PathYetAnotherMakeUniqueName: %s is too long!\r\n", path.c_str());
    VelPushWide(L, std::wstring());
    return 1;
  }
  // Folder and name given apart: with the whole path as the only template some shells put
  // "(null)" in place of the extension.
  const std::wstring folder = VelParentPath(path);
  const std::wstring name = folder.empty() ? path : path.substr(path.find_last_of(L"\\/") + 1);
  wchar_t unique[MAX_PATH + 1] = L"";
  PathYetAnotherMakeUniqueName(unique, folder.c_str(), nullptr, name.c_str());
  VelPushWide(L, unique);
  return 1;
}
