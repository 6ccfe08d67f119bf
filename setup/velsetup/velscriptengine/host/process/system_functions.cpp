// system_functions.cpp - host functions for services and for facts about the system and the installer.
#include <windows.h>
#include <shellapi.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "velhandle.h"
#include "velpath.h"
#include "velservice.h"
#include "velhostprocess.h"
#include "velluaarg.h"
#include "debugtrace.h"
#include "veltransaction.h"

// The service is journaled only for an action the parser knows; VelParseServiceAction maps an
// unknown or empty word to kUnknown, which skips the journal and goes straight to
// VelControlService.
int Lua_SCM(lua_State* L) {
  const std::wstring name = VelCheckWide(L, 1);
  const VelServiceAction action = VelParseServiceAction(VelOptWide(L, 2, L""));
  // The service as it is now is what a rollback brings back.
  if (action != VelServiceAction::kUnknown && !VelJournalSaveService(name)) {
    DebugTrace(L"Lua_SCM: service %s cannot be journaled (%u)\r\n", name.c_str(), (unsigned)GetLastError());
    lua_pushboolean(L, 0);
    return 1;
  }
  lua_pushboolean(L, VelControlService(name, action, kServiceStateWaitMs));
  return 1;
}

int Lua_IsWow64(lua_State* L) {
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  BOOL wow64 = FALSE;
  auto isWow64Process = reinterpret_cast<IsWow64ProcessFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "IsWow64Process")));
  // IsWow64Process is looked up at run time, so on a system without it wow64 stays FALSE, and a
  // failed call also reports FALSE.
  if (isWow64Process && !isWow64Process(GetCurrentProcess(), &wow64)) wow64 = FALSE;
  lua_pushboolean(L, wow64);
  return 1;
}

int Lua_GetOSVersion(lua_State* L) {
  // The low byte of GetVersion's low word is the major version number, and it is the only part
  // returned.
  lua_pushnumber(L, LOBYTE(LOWORD(GetVersion())));
  return 1;
}

int Lua_GetModuleFileName(lua_State* L) {
  HMODULE module = nullptr;
  // A module name that is not loaded also gives a null handle, the same as passing no argument.
  if (!lua_isnoneornil(L, 1)) module = GetModuleHandleW(VelCheckWide(L, 1).c_str());
  VelPushWide(L, VelModulePath(module));
  return 1;
}

int Lua_GetCommandLineArgv(lua_State* L) {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  // The owner takes argv before the early return, so the array is held on every path out.
  UniqueLocal owner(reinterpret_cast<HLOCAL>(argv));
  if (!argv || count < 1) return 0;
  // The table is a 1-based array, so argv[0] lands at index 1.
  lua_createtable(L, count, 0);
  for (int i = 0; i < count; ++i) {
    VelPushWide(L, argv[i]);
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

// "C:", "D:", ... of the fixed drives, in letter order.
static std::vector<std::wstring> fixed_drives() {
  std::vector<std::wstring> drives;
  const DWORD mask = GetLogicalDrives();
  for (int i = 0; i <= 30; ++i) {
    // Bit i of the mask stands for letter 'A'+i; for example, mask 0x14 gives C: and E:.
    if (!(mask & (1u << i))) continue;
    const std::wstring drive{static_cast<wchar_t>(L'A' + i), L':'};
    if (GetDriveTypeW((drive + L"\\").c_str()) == DRIVE_FIXED) drives.push_back(drive);
  }
  return drives;
}

int Lua_GetDriverInstallPath(lua_State* L) {
  const std::wstring fallback = VelExpandEnv(L"%ProgramFiles%\\");
  const std::vector<std::wstring> drives = fixed_drives();
  // The program-files folder of a further fixed drive is preferred to the system drive's.
  for (size_t i = 1; i < drives.size() && fallback.size() >= 2; ++i) {
    const std::wstring candidate = drives[i] + fallback.substr(2);
    if (VelPathExists(candidate)) {
      VelPushWide(L, candidate);
      return 1;
    }
  }
  VelPushWide(L, fallback);
  return 1;
}
