// process_test.cpp - finding and ending processes, image paths and privileges, driven through scripts.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "velstring.h"
#include "testfs.h"
#include "scriptcall.h"
#include "scriptrun.h"
#include "velhandle.h"

namespace {

// A running copy of the window program; terminated at the end if it is still alive.
class WindowProgram {
 public:
  // Starts exePath (a copy of velprocwin.exe) with a window of class windowClass.
  WindowProgram(const std::wstring& exePath, const std::wstring& windowClass, bool polite)
      : windowClass_(windowClass) {
    // The mode word after the class tells the program how to answer close requests. pid_ receives
    // the new process id.
    process_ = StartProcess(L"\"" + exePath + L"\" " + windowClass + (polite ? L" polite" : L" stubborn"),
                            &pid_);
  }
  // A program still running is terminated with code 255. UniqueHandle then takes the handle over
  // and closes it.
  ~WindowProgram() {
    if (!process_) return;
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 255);
    const UniqueHandle owned(process_);
  }
  WindowProgram(const WindowProgram&) = delete;
  WindowProgram& operator=(const WindowProgram&) = delete;

  // True once the program's window exists (so that close requests can reach it).
  bool WaitReady() const {
    // Polls up to 200 × 50 ms = 10 s. A window counts only if this process owns it, and with no
    // process handle the loop gives up at once.
    for (int i = 0; process_ && i < 200; ++i) {
      HWND window = FindWindowW(windowClass_.c_str(), nullptr);
      DWORD owner = 0;
      if (window) GetWindowThreadProcessId(window, &owner);
      if (owner == pid_) return true;
      Sleep(50);
    }
    return false;
  }
  bool Ended(DWORD waitMs) const { return WaitForSingleObject(process_, waitMs) == WAIT_OBJECT_0; }
  // If the process is still running after the wait, the result is STILL_ACTIVE, which no case
  // expects.
  DWORD ExitCode(DWORD waitMs) const {
    DWORD code = STILL_ACTIVE;
    WaitForSingleObject(process_, waitMs);
    GetExitCodeProcess(process_, &code);
    return code;
  }
  DWORD pid() const { return pid_; }

 private:
  std::wstring windowClass_;
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
};

// The window program copied under a file name of its own, so that name lookups find only our copies.
class NamedCopy {
 public:
  // Each copy gets a unique file name, so name lookups see only processes started from it.
  // TestBinDir ends with a separator, hence no backslash before the file name. Overwriting an
  // existing file is allowed.
  explicit NamedCopy(const std::wstring& folder) : name_(UniqueName(L"velproc_") + L".exe") {
    path_ = folder + L"\\" + name_;
    copied_ = CopyFileW((TestBinDir() + L"velprocwin.exe").c_str(), path_.c_str(), FALSE) != FALSE;
  }
  bool copied() const { return copied_; }
  const std::wstring& name() const { return name_; }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring name_;
  std::wstring path_;
  bool copied_ = false;
};

// Uppercases in place, so tests can check that lookups by name ignore letter case.
std::wstring Upper(std::wstring text) {
  CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
  return text;
}

// An id no process has (ids are multiples of 4 and far smaller).
constexpr DWORD kNoSuchPid = 0x7FFFFFF8;

}  // namespace

TEST(ProcessFunctions, TaskKillAsksWindowsFirstThenTerminates) {
  ScratchDir dir(L"taskkill");
  const std::wstring missing = UniqueName(L"velproc_missing_") + L".exe";
  // Says how TaskKill is told which process to end: by id, by the copy's name in upper case, or by
  // a name no process has.
  enum class Target { kId, kNameOtherCase, kMissingName };
  struct Case {
    const char* label;
    bool polite;
    Target target;
    const char* extraArgs;  // after the process, before ")"; CLASS stands for the window class
    DWORD exitCode;
    // True when TaskKill must have waited at least 2.5 s before ending the program by force.
    bool waitedForTermination;
  } cases[] = {
      {"polite program by id", true, Target::kId, "", 1, false},
      {"polite program by name, other letter case", true, Target::kNameOtherCase, "", 1, false},
      {"stubborn program is terminated after the wait", false, Target::kId, "", 0, true},
      {"window class gets SC_CLOSE though no such process", true, Target::kMissingName, ", CLASS", 1, false},
      {"window class gets the caller's message before SC_CLOSE", true, Target::kId,
       ", CLASS, 0x8003, 4, 5", 30405, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh copy and window class for each case keeps the cases apart.
    NamedCopy copy(dir.path());
    ASSERT_TRUE(copy.copied());
    const std::wstring windowClass = UniqueName(L"VelProcClass");
    WindowProgram program(copy.path(), windowClass, c.polite);
    ASSERT_TRUE(program.WaitReady());

    std::string target = std::to_string(program.pid());
    if (c.target == Target::kNameOtherCase) target = "'" + Utf8(Upper(copy.name())) + "'";
    if (c.target == Target::kMissingName) target = "'" + Utf8(missing) + "'";
    std::string extra = c.extraArgs;
    // CLASS (5 characters) is replaced by the quoted window class name.
    if (size_t at = extra.find("CLASS"); at != std::string::npos)
      extra.replace(at, 5, "'" + Utf8(windowClass) + "'");

    const DWORD start = GetTickCount();
    EXPECT_EQ(RunScript("return Lua_TaskKill(" + target + extra + ")"), std::vector<std::string>{"true"});
    const DWORD elapsed = GetTickCount() - start;
    // A polite program closing on request is expected to exit with 1, and the terminated stubborn
    // one with 0. The message case expects 30405.
    EXPECT_EQ(program.ExitCode(5000), c.exitCode);
    // Taking over 2.5 s means TaskKill waited before forcing the end. With a missing name there is
    // no process to wait for, so no time is checked.
    if (c.waitedForTermination) {
      EXPECT_GE(elapsed, 2500u);
    } else if (c.target != Target::kMissingName) {
      EXPECT_LT(elapsed, 2500u);  // ended on request, no forced termination
    }
  }
}

TEST(ProcessFunctions, TaskKillOfMissingProcesses) {
  const std::string missing = Utf8(UniqueName(L"velproc_missing_")) + ".exe";
  // A name no process has, or -1, counts as done and gives true. 0 and an id no process has give
  // false, as does KillAllTaskByName with no match.
  EXPECT_EQ(RunScript("return Lua_TaskKill('" + missing + "')"), std::vector<std::string>{"true"});
  EXPECT_EQ(RunScript("return Lua_TaskKill(-1)"), std::vector<std::string>{"true"});
  EXPECT_EQ(RunScript("return Lua_TaskKill(0)"), std::vector<std::string>{"false"});
  EXPECT_EQ(RunScript("return Lua_TaskKill(" + std::to_string(kNoSuchPid) + ")"),
            std::vector<std::string>{"false"});
  EXPECT_EQ(RunScript("return Lua_KillAllTaskByName('" + missing + "')"), std::vector<std::string>{"false"});
}

TEST(ProcessFunctions, TwoCopiesAreFoundTogetherAndEndedOneAtATime) {
  ScratchDir dir(L"twins");
  NamedCopy copy(dir.path());
  ASSERT_TRUE(copy.copied());
  WindowProgram first(copy.path(), UniqueName(L"VelProcClass"), true);
  WindowProgram second(copy.path(), UniqueName(L"VelProcClass"), true);
  ASSERT_TRUE(first.WaitReady() && second.WaitReady());
  const std::string name = "'" + Utf8(Upper(copy.name())) + "'";

  // Both ids come back as separate values in no set order, hence the sorting.
  std::vector<std::string> ids = RunScript("return Lua_GetProcessId(" + name + ")");
  std::sort(ids.begin(), ids.end());
  std::vector<std::string> expected = {std::to_string(first.pid()), std::to_string(second.pid())};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected);
  // Only the last argument names the program.
  EXPECT_EQ(RunScript("return select('#', Lua_GetProcessId('other.exe', " + name + "))"),
            std::vector<std::string>{"2"});

  // Each KillAllTaskByName call ends only one copy. After the first call exactly one copy has
  // ended, after the second both have, and the lookup then reports -1.
  EXPECT_EQ(RunScript("return Lua_KillAllTaskByName(" + name + ")"), std::vector<std::string>{"true"});
  EXPECT_EQ(first.Ended(2000) + second.Ended(0), 1);
  EXPECT_EQ(RunScript("return Lua_GetProcessId(" + name + ")").size(), 1u);
  EXPECT_EQ(RunScript("return Lua_KillAllTaskByName(" + name + ")"), std::vector<std::string>{"true"});
  EXPECT_TRUE(first.Ended(2000) && second.Ended(2000));
  EXPECT_EQ(RunScript("return Lua_GetProcessId(" + name + ")"), std::vector<std::string>{"-1"});
}

TEST(ProcessFunctions, ImagePathHasTheDriveLetterItWasStartedFrom) {
  ScratchDir dir(L"image");
  // TestBinDir ends with a separator, dropped here so both folders have the same form.
  const std::wstring binFolder = TestBinDir().substr(0, TestBinDir().size() - 1);
  for (const std::wstring& folder : {dir.path(), binFolder}) {
    SCOPED_TRACE(Utf8(folder));
    NamedCopy copy(folder);
    ASSERT_TRUE(copy.copied());
    WindowProgram program(copy.path(), UniqueName(L"VelProcClass"), true);
    ASSERT_TRUE(program.WaitReady());
    std::vector<std::string> path = RunScript("return Lua_GetImagePathByPid(" + std::to_string(program.pid()) + ")");
    ASSERT_EQ(path.size(), 1u);
    // The path starts with the copy's drive letter and matches the copy's path, ignoring case.
    EXPECT_EQ(path[0].substr(0, 2), Utf8(copy.path().substr(0, 2)));
    EXPECT_EQ(lstrcmpiW(VelUtf8ToWide(path[0]).c_str(), copy.path().c_str()), 0) << path[0];
    RunScript("Lua_TaskKill(" + std::to_string(program.pid()) + ")");
    program.Ended(5000);
    // The copy is deleted once its process has ended, since one of the two folders is the test
    // binary folder.
    DeleteFileW(copy.path().c_str());
  }
  // An id no process has yields no values at all.
  EXPECT_EQ(RunScript("return select('#', Lua_GetImagePathByPid(" + std::to_string(kNoSuchPid) + "))"),
            std::vector<std::string>{"0"});
}

// Whether the test's own token has the privilege switched on.
static bool privilege_enabled(const wchar_t* name) {
  UniqueHandle token;
  LUID luid = {};
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
  // Uses a fixed 4096-byte buffer for the token's privilege list. Any failure, or a privilege
  // missing from the list, counts as not enabled.
  std::vector<BYTE> buffer(4096);
  DWORD size = 0;
  const bool read = GetTokenInformation(token.get(), TokenPrivileges, buffer.data(), (DWORD)buffer.size(), &size) &&
                    LookupPrivilegeValueW(nullptr, name, &luid);
  token.reset();
  if (!read) return false;
  const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
  for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
    const LUID_AND_ATTRIBUTES& p = privileges->Privileges[i];
    if (p.Luid.LowPart == luid.LowPart && p.Luid.HighPart == luid.HighPart)
      return (p.Attributes & SE_PRIVILEGE_ENABLED) != 0;
  }
  return false;
}

TEST(ProcessFunctions, KillLeavesTheDebugPrivilegeAsItWas) {
  // If the privilege is already on, the off state cannot be tested, so the test is skipped.
  if (privilege_enabled(SE_DEBUG_NAME)) GTEST_SKIP() << "SeDebugPrivilege is on from the start";
  ScratchDir dir(L"privilege");
  // Runs first with the privilege off, then with it switched on by the script. TaskKill must leave
  // it as it found it in both runs.
  for (bool enabledBefore : {false, true}) {
    SCOPED_TRACE(enabledBefore ? "enabled before" : "disabled before");
    if (enabledBefore) {
      EXPECT_EQ(RunScript("return Lua_EnablePrivilege('SeDebugPrivilege', true)"),
                std::vector<std::string>{"true"});
    }
    ASSERT_EQ(privilege_enabled(SE_DEBUG_NAME), enabledBefore);
    NamedCopy copy(dir.path());
    ASSERT_TRUE(copy.copied());
    WindowProgram program(copy.path(), UniqueName(L"VelProcClass"), true);
    ASSERT_TRUE(program.WaitReady());
    EXPECT_EQ(RunScript("return Lua_TaskKill(" + std::to_string(program.pid()) + ")"),
              std::vector<std::string>{"true"});
    EXPECT_EQ(privilege_enabled(SE_DEBUG_NAME), enabledBefore);
  }
  // Only the last two arguments count; a missing flag switches the privilege off.
  EXPECT_EQ(RunScript("return Lua_EnablePrivilege('x', 'SeDebugPrivilege', nil)"), std::vector<std::string>{"true"});
  EXPECT_FALSE(privilege_enabled(SE_DEBUG_NAME));
  // An unknown privilege name gives false.
  EXPECT_EQ(RunScript("return Lua_EnablePrivilege('SeNoSuchPrivilege', true)"), std::vector<std::string>{"false"});
}

TEST(ProcessFunctions, FailuresAreTracedWithTheirMessages) {
  const std::string missing = Utf8(UniqueName(L"velproc_missing_")) + ".exe";
  struct Case {
    std::string code;
    std::wstring trace;
  } cases[] = {
      {"assert(Lua_KillAllTaskByName('" + missing + "') == false)", L"Failed to resolve PID, returning FALSE\n"},
      {"assert(Lua_TaskKill(0) == false)", L"Invalid PID (0), returning FALSE\n"},
      {"assert(Lua_TaskKill(" + std::to_string(kNoSuchPid) + ") == false)",
       L" Failed to open process with PID: " + std::to_wstring(kNoSuchPid) + L", error code: "},
      {"assert(Lua_EnablePrivilege('SeNoSuchPrivilege', true) == false)", L"xm LookupPrivilegeValue failed!xm err:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Each script runs in a separate process so that its traces can be collected. assert fails the
    // script when the value differs, and exit code 0 shows it did not.
    ProcessResult result = RunScriptProcess(c.code);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 0u) << AllTraces(result);
    // The third expected trace stops before the error number, which depends on the system.
    EXPECT_TRUE(result.HasTrace(c.trace)) << AllTraces(result);
  }
}
