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
#include "veltransaction.h"

#include <sstream>
#include <vector>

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

static std::wstring regsvr32_path() { return VelJoinPath(VelSystemFolder(), L"regsvr32.exe"); }

static bool is_option(const std::wstring& word, const wchar_t* option) { return _wcsicmp(word.c_str(), option) == 0; }

static bool is_unregistering(const std::wstring& options) {
  std::wistringstream words(options);
  std::wstring word;
  while (words >> word)
    if (is_option(word, L"/u") || is_option(word, L"-u")) return true;
  return false;
}

// The regsvr32 options that undo a call made with options: "/u" removed or added, "/s" always
// (a rollback shows no window), the rest ("/i", "/n", "/i:user") kept.
static std::wstring opposite_options(const std::wstring& options) {
  std::wistringstream words(options);
  std::wstring word, kept;
  while (words >> word)
    if (!is_option(word, L"/u") && !is_option(word, L"-u") && !is_option(word, L"/s") && !is_option(word, L"-s"))
      kept += L" " + word;
  return (is_unregistering(options) ? L"/s" : L"/s /u") + kept;
}



// The rollback runs the system's regsvr32 with the opposite options.
static bool record_opposite(const std::wstring& path, const std::wstring& options) {
  if (VelJournalOnRollback(regsvr32_path(), opposite_options(options) + L" " + VelQuoteArgument(path))) return true;
  DebugTrace(L"COM registration of %s cannot be journaled (%u)\r\n", path.c_str(), (unsigned)GetLastError());
  return false;
}

// (dll path [, register]): calls the DLL's own entry point; true, false or nil as second argument.
int Lua_RegSvr32(lua_State* L) {
  const VelOleScope ole;
  const std::wstring path = VelExpandEnv(VelOptWide(L, 1, L""));
  const bool registering = lua_toboolean(L, 2);
  const std::wstring done = registering ? L"" : L"/u";
  if (!exists_or_trace(path, L"Lua_RegSvr32") || (!registering && !record_opposite(path, done))) {
    lua_pushboolean(L, 0);
    return 1;
  }
  // A registration is recorded once made (undoing a failed one would unregister what was there).
  const bool ok = call_registration_entry(path, registering);
  lua_pushboolean(L, ok && (!registering || record_opposite(path, done)));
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
  const bool unregistering = is_unregistering(options);
  if (unregistering && !record_opposite(path, options)) {
    lua_pushboolean(L, 0);
    return 1;
  }
  const std::wstring tool = regsvr32_path();
  const std::wstring command = VelQuoteArgument(tool) + L" " + options + L" " + VelQuoteArgument(path);
  const bool started = VelStartProgram(tool, command, SW_HIDE);
  if (!started) DebugTrace(L"reg failed!!! %d", (int)GetLastError());
  lua_pushboolean(L, started && (unregistering || record_opposite(path, options)));
  return 1;
}
