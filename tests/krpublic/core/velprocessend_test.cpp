// velprocessend_test.cpp - the one process end: its code, hooks told once, and the internal-error
// end for exceptions, abort() and crashes (a helper program ends itself each way).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "processrun.h"
#include "testfs.h"
#include "velstring.h"

TEST(ProcessEnd, EveryWayOfEndingKeepsItsCodeAndRunsTheHooksOnce) {
  struct Case {
    const wchar_t* how;
    DWORD code;
  } cases[] = {
      {L"end", 5},              // VelEndProcess
      {L"end-twice", 5},        // a second thread meanwhile waits: the first code stands
      {L"hook-ends-again", 5},  // a hook ending again ends at once with the first code
      {L"return", 4},           // a return from main still runs the hooks
      {L"terminate", 8},        // std::terminate: not abort's 3
      {L"throw", 8},            // an exception nobody catches, on another thread
      {L"abort", 8},
      {L"crash", 8},            // an access violation: no crash box, the code of its own
  };
  for (const Case& c : cases) {
    ScratchDir dir(L"end");
    const std::wstring hooks = dir / L"hooks.txt";
    std::vector<std::wstring> windows;
    RunOptions options;
    options.timeoutMs = 30000;
    options.windows = &windows;
    const ProcessResult r =
        RunProcess(L"\"" + TestBinDir() + L"velendchild.exe\" " + c.how + L" \"" + hooks + L"\"", options);
    const std::string how = VelWideToUtf8(c.how);
    ASSERT_TRUE(r.started) << how;
    EXPECT_FALSE(r.timedOut) << how;
    EXPECT_EQ(r.exitCode, c.code) << how;
    EXPECT_EQ(ReadTextFile(hooks), "hook\n") << how;
    EXPECT_TRUE(windows.empty()) << how << ": " << VelWideToUtf8(windows.empty() ? L"" : windows[0]);
  }
}

// A crash inside a lock its hooks need cannot hold the end: they are waited for only so long.
TEST(ProcessEnd, AHookThatHangsAfterACrashDoesNotHoldTheEnd) {
  ScratchDir dir(L"end");
  const std::wstring hooks = dir / L"hooks.txt";
  RunOptions options;
  options.timeoutMs = 60000;
  const ProcessResult r =
      RunProcess(L"\"" + TestBinDir() + L"velendchild.exe\" hook-hangs \"" + hooks + L"\"", options);
  ASSERT_TRUE(r.started);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 8u);
}
