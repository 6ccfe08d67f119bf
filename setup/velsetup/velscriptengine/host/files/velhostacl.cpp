// velhostacl.cpp - Lua_ProtectInstallFolder: an install folder outside Program Files closed to other users.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "debugtrace.h"
#include "velhandle.h"
#include "velhostfiles.h"
#include "velinstallfolder.h"
#include "velluaarg.h"
#include "velpath.h"
#include "velprocesstoolhelp.h"
#include "veltransaction.h"

// Administrators and SYSTEM full control, Users read and execute, each inherited by every folder
// and file below; "P": nothing inherited from the parent.
static const wchar_t kProtectedFolderSddl[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";

// Whether path is folder or lies below it (both normalised, case ignored).
static bool is_within(const std::wstring& path, const std::wstring& folder) {
  if (folder.empty()) return false;
  const std::wstring p = VelNormalisedPath(path);
  const std::wstring f = VelNormalisedPath(folder);
  if (p.size() < f.size() || CompareStringOrdinal(p.c_str(), static_cast<int>(f.size()), f.c_str(),
                                                  static_cast<int>(f.size()), TRUE) != CSTR_EQUAL)
    return false;
  return p.size() == f.size() || p[f.size()] == L'\\' || f.back() == L'\\';
}

static bool within_program_files(const std::wstring& path) {
  for (const std::wstring& folder : VelProgramFilesFolders())
    if (is_within(path, folder)) return true;
  return false;
}

// The owner becomes Administrators (an owner may always rewrite the permissions, so a folder a user
// made beforehand must not stay theirs), then the protected list replaces what was inherited.
static DWORD protect_folder(const std::wstring& folder) {
  UniqueLocal sd;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kProtectedFolderSddl, SDDL_REVISION_1,
                                                            reinterpret_cast<PSECURITY_DESCRIPTOR*>(sd.put()),
                                                            nullptr))
    return GetLastError();
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(sd.get(), &present, &dacl, &defaulted) || !present) return ERROR_INVALID_ACL;
  BYTE adminsBuffer[SECURITY_MAX_SID_SIZE];
  DWORD adminsSize = sizeof adminsBuffer;
  const PSID admins = adminsBuffer;
  if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &adminsSize)) return GetLastError();
  std::wstring path = folder;
  const DWORD owner = SetNamedSecurityInfoW(&path[0], SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, admins, nullptr,
                                            nullptr, nullptr);
  if (owner != ERROR_SUCCESS) DebugTrace(L"owner of %s not set: %u\r\n", folder.c_str(), (unsigned)owner);
  return SetNamedSecurityInfoW(&path[0], SE_FILE_OBJECT,
                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                               dacl, nullptr);
}

// Lua_ProtectInstallFolder(folder) -> ok, what. A folder inside Program Files keeps what it
// inherits there (administrators write, users read): what = "inherited". Any other folder gets the
// protected list above: what = "protected", or ok false and the error code when it cannot.
int Lua_ProtectInstallFolder(lua_State* L) {
  const std::wstring folder = VelExpandEnv(VelCheckWide(L, 1));
  const DWORD attrs = GetFileAttributesW(VelLongPath(folder).c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
    DebugTrace(L"Lua_ProtectInstallFolder: %s is no folder\r\n", folder.c_str());
    lua_pushboolean(L, 0);
    lua_pushnumber(L, ERROR_PATH_NOT_FOUND);
    return 2;
  }
  if (within_program_files(folder)) {
    lua_pushboolean(L, 1);
    lua_pushstring(L, "inherited");
    return 2;
  }
  if (!VelJournalBeforeSecurity(VelNormalisedPath(folder))) {
    const DWORD error = GetLastError() ? GetLastError() : ERROR_CANCELLED;
    DebugTrace(L"Lua_ProtectInstallFolder: %s cannot be journaled: %u\r\n", folder.c_str(), (unsigned)error);
    lua_pushboolean(L, 0);
    lua_pushnumber(L, static_cast<lua_Number>(error));
    return 2;
  }
  const DWORD error = protect_folder(VelNormalisedPath(folder));
  if (error != ERROR_SUCCESS) {
    DebugTrace(L"Lua_ProtectInstallFolder: %s not protected: %u\r\n", folder.c_str(), (unsigned)error);
    lua_pushboolean(L, 0);
    lua_pushnumber(L, static_cast<lua_Number>(error));
    return 2;
  }
  lua_pushboolean(L, 1);
  lua_pushstring(L, "protected");
  return 2;
}
