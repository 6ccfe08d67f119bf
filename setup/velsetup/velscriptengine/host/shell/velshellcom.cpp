// velshellcom.cpp - Lua_RegSvr32 and Lua_RegistDll: registering and unregistering COM servers for scripts.
#include <windows.h>

#include <lua.hpp>

#include "krdllsearch.h"
#include "debugtrace.h"
#include "velcomscope.h"
#include "velhandle.h"
#include "velpath.h"
#include "velshellrun.h"
#include "velhostshell.h"
#include "velluaarg.h"

static bool exists_or_trace(const std::wstring& path, const wchar_t* function) {
  if (VelPathExists(path)) return true;
  DebugTrace(L"Fun:%s, Description:%s it's not exists!\r\n", function, path.c_str());
  return false;
}

static std::wstring full_path(const std::wstring& path) {
  const DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (need == 0) return path;
  std::wstring full(need, L'\0');
  const DWORD got = GetFullPathNameW(path.c_str(), need, &full[0], nullptr);
  if (got == 0 || got >= need) return path;
  full.resize(got);
  return full;
}

static bool call_registration_entry(const std::wstring& path, bool registering) {
  // The DLL's own dependencies come from its folder, not from the setup program's.
  const UniqueLibrary library(KRLoadLibraryFullPath(full_path(path)));
  if (!library) {
    DebugTrace(L"Fun:%s, Description: LoadLibrary %s Failed!\r\n", L"Lua_RegSvr32", path.c_str());
    DebugTraceFailure(L"");
    return false;
  }
  const char* name = registering ? "DllRegisterServer" : "DllUnregisterServer";
  using Entry = HRESULT(STDAPICALLTYPE*)();
  const auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library.get(), name)));
  if (!entry) {
    DebugTrace(L"Fun:%s, Description: %hs not found in %s\r\n", L"Lua_RegSvr32", name, path.c_str());
    return false;
  }
  const HRESULT hr = entry();
  if (FAILED(hr)) DebugTrace(L"Fun:%s, Description: %hs of %s returned 0x%08x\r\n", L"Lua_RegSvr32", name,
                             path.c_str(), (unsigned)hr);
  return SUCCEEDED(hr);
}

// (dll path [, register]): calls the DLL's own entry point; true, false or nil as second argument.
int Lua_RegSvr32(lua_State* L) {
  const VelOleScope ole;
  const std::wstring path = VelExpandEnv(VelOptWide(L, 1, L""));
  const bool registering = lua_toboolean(L, 2);
  lua_pushboolean(L, exists_or_trace(path, L"Lua_RegSvr32") && call_registration_entry(path, registering));
  return 1;
}

// (dll path, options): starts the system's regsvr32 with the options and the path; not waited for.
int Lua_RegistDll(lua_State* L) {
  const VelOleScope ole;
  const std::wstring path = VelExpandEnv(VelOptWide(L, 1, L""));
  const std::wstring options = VelOptWide(L, 2, L"");
  if (!exists_or_trace(path, L"Lua_RegistDll")) {
    lua_pushboolean(L, 0);
    return 1;
  }
  if (VelHasQuote(path) || VelHasQuote(options)) {
    DebugTrace(L"Fun:%s, Description: refused a double quote in [%s] [%s]\r\n", L"Lua_RegistDll",
               options.c_str(), path.c_str());
    lua_pushboolean(L, 0);
    return 1;
  }
  const std::wstring tool = VelJoinPath(VelSystemFolder(), L"regsvr32.exe");
  const std::wstring command = VelQuoteArgument(tool) + L" " + options + L" " + VelQuoteArgument(path);
  const bool started = VelStartProgram(tool, command, SW_HIDE);
  if (!started) DebugTrace(L"reg failed!!! %d", (int)GetLastError());
  lua_pushboolean(L, started);
  return 1;
}
