// velshellexec.cpp - Lua_Exec, Lua_ShellExec, Lua_ExplorerExec: starting programs and documents for scripts.
#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <lua.hpp>

#include <algorithm>

#include "debugtrace.h"
#include "velhandle.h"
#include "velpath.h"
#include "velshellrun.h"
#include "velhostshell.h"
#include "velluaarg.h"
#include "velscriptcontract.h"
#include "veltransaction.h"

// Used when the script's global is missing, not a number or not positive.
static const DWORD kDefaultExecWaitSeconds = 300;

// Matches the verb against each name, ignoring case.
static bool is_verb(const std::wstring& verb, std::initializer_list<const wchar_t*> names) {
  for (const wchar_t* name : names)
    if (_wcsicmp(verb.c_str(), name) == 0) return true;
  return false;
}

static bool is_unpin_verb(const std::wstring& verb) { return is_verb(verb, {L"Startunpin", L"Taskbarunpin"}); }
// Includes the unpin verbs too, so any pin or unpin launch that the shell refuses still returns
// true at the plain launch below.
static bool is_pin_verb(const std::wstring& verb) {
  return is_verb(verb, {L"Startpin", L"Startunpin", L"Taskbarpin", L"Taskbarunpin"});
}

// The verb that undoes a pin verb ("taskbarpin" <-> "taskbarunpin"); "" for any other verb.
static std::wstring opposite_pin_verb(const std::wstring& verb) {
  // Each pair is checked both ways, so pin maps to unpin and unpin back to pin, in any case.
  static const wchar_t* const kPairs[][2] = {{L"taskbarpin", L"taskbarunpin"}, {L"startpin", L"startunpin"}};
  for (const auto& pair : kPairs) {
    if (_wcsicmp(verb.c_str(), pair[0]) == 0) return pair[1];
    if (_wcsicmp(verb.c_str(), pair[1]) == 0) return pair[0];
  }
  return std::wstring();
}

static DWORD exec_wait_ms(lua_State* L) {
  // The longest Lua_Exec waits for a program it started, in seconds.
  lua_getglobal(L, kVelGlobalExecWaitSeconds);
  // A non-number or a value of 0 or less falls back to the default below: 0 gives 300 seconds,
  // 300000 ms.
  const lua_Number seconds = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0;
  lua_pop(L, 1);
  const double chosen = seconds > 0 ? seconds : kDefaultExecWaitSeconds;
  // The cap of 4e6 seconds gives 4e9 ms, which still fits in a DWORD under INFINITE (0xFFFFFFFF);
  // 0.5 seconds gives 500 ms.
  return (DWORD)(std::min(chosen, 4e6) * 1000);  // below INFINITE
}

// The shell launch; never an error box of the shell's own (an install may run unattended).
static bool shell_execute(const std::wstring& verb, const std::wstring& file, const std::wstring& parameters,
                          const std::wstring& folder, int show, ULONG mask, HANDLE* process = nullptr) {
  SHELLEXECUTEINFOW sei = {};
  sei.cbSize = sizeof sei;
  // NOASYNC makes ShellExecuteExW finish the launch before returning, and FLAG_NO_UI suppresses
  // the shell's error boxes.
  sei.fMask = mask | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  sei.lpVerb = verb.empty() ? nullptr : verb.c_str();
  sei.lpFile = file.c_str();
  sei.lpParameters = parameters.c_str();
  sei.lpDirectory = folder.empty() ? nullptr : folder.c_str();
  sei.nShow = show;
  const bool ok = ShellExecuteExW(&sei);
  // The process handle is passed out only on success and is null otherwise; the caller owns it.
  if (process) *process = ok ? sei.hProcess : nullptr;
  return ok;
}

static bool run_hidden_and_wait(const std::wstring& file, const std::wstring& parameters,
                                const std::wstring& folder, DWORD waitMs) {
  HANDLE started = nullptr;
  if (!shell_execute(L"", file, parameters, folder, SW_HIDE, SEE_MASK_NOCLOSEPROCESS, &started)) return false;
  if (!started) return true;  // handed to a running program: nothing to wait for
  // Owned from here on, so the handle is closed on every return path.
  const UniqueHandle process(started);
  return VelWaitForProcess(process.get(), waitMs, L"Lua_Exec " + file);
}

// (file, verb, parameters [, wait, explorer])
int Lua_Exec(lua_State* L) {
  std::wstring file = VelOptWide(L, 1, L"");
  const std::wstring verb = VelOptWide(L, 2, L"");
  std::wstring parameters, folder;
  // A URL skips expansion and the existence check and keeps empty parameters and folder, so
  // argument 3 is ignored for it.
  if (!PathIsURLW(file.c_str())) {
    const std::wstring expanded = VelExpandEnv(file);
    file = VelResolveBareProgram(expanded);
    if (!VelPathExists(file)) {
      if (is_unpin_verb(verb)) {  // nothing left to unpin
        lua_pushboolean(L, 1);
        return 1;
      }
      DebugTrace(L"Fun:%s, Description:%s it's not exists!\r\n", L"Lua_Exec", expanded.c_str());
      lua_pushboolean(L, 0);
      return 1;
    }
    parameters = VelOptWide(L, 3, L"");
    // The program starts in its own folder.
    folder = VelParentPath(file);
  }
  const std::wstring undo = opposite_pin_verb(verb);
  // Only a pin or unpin verb on the plain launch path is journaled, and before the launch, so a
  // failed record means nothing was launched.
  if (!undo.empty() && !lua_toboolean(L, 5) && !lua_toboolean(L, 4) && !VelJournalOnRollback(file, L"", undo)) {
    DebugTrace(L"Fun:%s, Description:%s %s cannot be journaled!\r\n", L"Lua_Exec", verb.c_str(), file.c_str());
    lua_pushboolean(L, 0);
    return 1;
  }
  bool ok;
  // Argument 5 takes precedence over argument 4, and in both modes the verb is not used.
  if (lua_toboolean(L, 5)) {
    ok = ProcessLauncherExplorerLevel(file, parameters);
  } else if (lua_toboolean(L, 4)) {
    ok = run_hidden_and_wait(file, parameters, folder, exec_wait_ms(L));
  } else {
    // The program is shown normally and not waited for.
    ok = shell_execute(verb, file, parameters, folder, SW_SHOWNORMAL, 0) || is_pin_verb(verb);
  }
  lua_pushboolean(L, ok);
  return 1;
}

// (file, parameters): the open verb, hidden, not waited for.
int Lua_ShellExec(lua_State* L) {
  const std::wstring given = VelOptWide(L, 1, L"");
  const std::wstring parameters = VelOptWide(L, 2, L"");
  const std::wstring file = VelResolveBareProgram(given);
  // An empty result means the name was refused, and nothing is started.
  if (file.empty()) {
    DebugTrace(L"Fun:%s, Description:%s is not a program of the system folders!\r\n", L"Lua_ShellExec",
               given.c_str());
    lua_pushboolean(L, 0);
    return 1;
  }
  // There is no working folder and no process handle, so the call returns once the launch is done.
  lua_pushboolean(L, shell_execute(L"open", file, parameters, L"", SW_HIDE, 0));
  return 1;
}

// (file, parameters)
int Lua_ExplorerExec(lua_State* L) {
  const std::wstring file = VelOptWide(L, 1, L"");
  const std::wstring parameters = VelOptWide(L, 2, L"");
  // Unlike Lua_Exec, the path is neither expanded nor checked here.
  lua_pushboolean(L, ProcessLauncherExplorerLevel(file, parameters));
  return 1;
}
