// exec_test.cpp - Lua_Exec, Lua_ShellExec, Lua_ExplorerExec: what starts, with which arguments, and waits.
#include <gtest/gtest.h>
#include <windows.h>

#include "velstring.h"
#include "velpath.h"
#include "processrun.h"
#include "testfs.h"
#include "scriptcall.h"
#include "shellfixture.h"
#include "unixshell.h"
#include "velhandle.h"

// Wraps text in double quotes so that a path with spaces reaches the child as one argument, for
// example the report path "…\wait 报告.txt".
static std::wstring in_quotes(const std::wstring& text) { return L"\"" + text + L"\""; }
// The report the child writes when it gets no report argument, as the ex_ok3 call with empty
// parameters does. SetUp and TearDown delete it so that a leftover from another test cannot
// satisfy a wait.
static std::wstring default_report() { return VelTempFolder() + L"velshellchild_default.txt"; }
// The test-binary folder in UTF-8, as the child's "cwd" line shows it. TestBinDir() is joined
// directly with file names, so it ends in a separator. The current directory the child reports has
// none, so the last character is cut.
static std::string bin_folder() {
  const std::wstring bin = TestBinDir();
  return VelWideToUtf8(bin.substr(0, bin.size() - 1));
}

class ExecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test starts the same launch-test program through the script global ex_child.
    SetScriptText("ex_child", ChildPath());
    DeleteFileW(default_report().c_str());
  }
  void TearDown() override {
    // Ends any child still sleeping, such as the 30000 ms one left by the wait-limit test, using
    // the pid line of its report.
    for (const std::wstring& report : reports_) EndChildOf(report);
    EndChildOf(default_report());
    DeleteFileW(default_report().c_str());
  }
  // A report file for one child, and the parameters that name it (then extra ones).
  std::wstring Report(const std::wstring& name, const std::wstring& extra, const char* global = "ex_params") {
    // Remembered for TearDown. The global becomes the quoted report path followed by extra, so the
    // child gets the report as its first argument and the first word of extra as its sleep in
    // milliseconds. For example, Report(L"slow.txt", L" 30000") gives "\"…\\slow.txt\" 30000".
    reports_.push_back(dir_ / name);
    SetScriptText(global, in_quotes(reports_.back()) + extra);
    return reports_.back();
  }

  // A scratch folder for this fixture's reports and planted files.
  ScratchDir dir_{L"exec"};
  std::vector<std::wstring> reports_;
};

TEST_F(ExecTest, WaitRunsTheChildAndReturnsAfterItEnds) {
  // The child sleeps 700 ms. The argument "a b" in quotes must come through unsplit and keep its
  // quotes.
  const std::wstring report = Report(L"wait 报告.txt", L" 700 --flag \"a b\"");
  const DWORD start = GetTickCount();
  // With wait set to true, the call succeeds even though the verb names nothing a program handles.
  ASSERT_TRUE(RunScriptOk("ex_ok = Lua_Exec(ex_child, 'ignored verb', ex_params, true)"));
  EXPECT_TRUE(ScriptBool("ex_ok"));
  // 650 rather than 700 leaves room for the coarse resolution of GetTickCount.
  EXPECT_GE(GetTickCount() - start, 650u);
  const std::string text = ReadTextFile(report);  // no polling: it must have ended already
  EXPECT_NE(text.find("done"), std::string::npos) << text;
  EXPECT_NE(text.find(" 700 --flag \"a b\""), std::string::npos) << text;
  EXPECT_NE(text.find("cwd " + bin_folder() + "\n"), std::string::npos) << text;  // the program's folder
}

TEST_F(ExecTest, TheWaitEndsAtTheSettingWithFalse) {
  // The child sleeps 30 s, far longer than the one-second limit the script sets.
  const std::wstring report = Report(L"slow.txt", L" 30000");
  const DWORD start = GetTickCount();
  // The limit is reset to nil in the same script so that later calls wait by the default again.
  ASSERT_TRUE(RunScriptOk("global_exec_wait_seconds = 1 ex_ok = Lua_Exec(ex_child, '', ex_params, true) "
                        "global_exec_wait_seconds = nil"));
  EXPECT_FALSE(ScriptBool("ex_ok"));
  // Well under the child's 30 s, which shows the call stopped waiting at the setting.
  EXPECT_LT(GetTickCount() - start, 10000u);
  // The pid line is written before the child's sleep, so it is present. The missing "done" shows
  // the child was still running when the call returned false.
  const std::string text = ReadTextFile(report);
  EXPECT_NE(text.find("pid "), std::string::npos);
  EXPECT_EQ(text.find("done"), std::string::npos);
}

TEST_F(ExecTest, WithoutWaitTheChildIsStartedWithItsParameters) {
  const std::wstring report = Report(L"nowait.txt", L" 0 second");
  ASSERT_TRUE(RunScriptOk("ex_ok = Lua_Exec(ex_child, 'open', ex_params)"));
  EXPECT_TRUE(ScriptBool("ex_ok"));
  // Without a wait the call returns at once, so the report is polled for up to 15 s.
  const std::string text = WaitForText(report, "done", 15000);
  EXPECT_NE(text.find(" 0 second"), std::string::npos) << text;
}

TEST_F(ExecTest, MissingFilesAndThePinVerbs) {
  // Neither file name exists on disk. Only file.velnone is created below.
  SetScriptText("ex_missing", dir_ / L"gone.lnk");
  SetScriptText("ex_plain", dir_ / L"file.velnone");  // a type no program is registered for
  ASSERT_TRUE(WriteTextFile(dir_ / L"file.velnone", "x"));
  struct Case {
    const char* call;
    bool result;
  } cases[] = {
      {"Lua_Exec(ex_missing, 'open', '')", false},
      {"Lua_Exec(ex_missing, '', '', true)", false},
      {"Lua_Exec(ex_missing, 'taskbarunpin', '')", true},  // nothing left to unpin
      {"Lua_Exec(ex_missing, 'Startunpin', '')", true},
      {"Lua_Exec(ex_missing, 'Taskbarpin', '')", false},   // pinning needs the file
      {"Lua_Exec(ex_plain, 'taskbarpin', '')", true},      // the shell's answer does not count
      {"Lua_Exec(ex_plain, 'STARTPIN', '')", true},
  };
  // Each case runs as its own script and its boolean result is compared. The call text is printed
  // so a failure names the case.
  for (const Case& c : cases) {
    ASSERT_TRUE(RunScriptOk(std::string("ex_ok = ") + c.call)) << c.call;
    EXPECT_EQ(ScriptBool("ex_ok"), c.result) << c.call;
  }
}

TEST_F(ExecTest, BareProgramNamesComeOnlyFromTheSystemFolders) {
  // A program of that name in the current folder must not be the one started.
  ASSERT_TRUE(CopyFileW(ChildPath().c_str(), (dir_ / L"velplanted.exe").c_str(), FALSE));
  // The current directory is switched to the scratch folder, where velplanted.exe lies, and
  // restored after the script.
  const std::wstring previous = VelCurrentDirectory();
  SetCurrentDirectoryW(dir_.path().c_str());
  const std::wstring planted = Report(L"planted.txt", L"");
  const std::wstring cmdOut = dir_ / L"cmd out.txt";
  // cmd writes "ran" into a quoted path with a space. This shows that a bare system program name
  // still starts.
  SetScriptText("ex_cmd", L"/C echo ran> " + in_quotes(cmdOut));
  ASSERT_TRUE(RunScriptOk("ex_shell_planted = Lua_ShellExec('velplanted.exe', ex_params) "
                        "ex_exec_planted = Lua_Exec('velplanted', '', ex_params, true) "
                        "ex_shell_cmd = Lua_ShellExec('cmd.exe', ex_cmd)"));
  SetCurrentDirectoryW(previous.c_str());
  EXPECT_FALSE(ScriptBool("ex_shell_planted"));
  EXPECT_FALSE(ScriptBool("ex_exec_planted"));
  EXPECT_TRUE(ScriptBool("ex_shell_cmd"));
  EXPECT_NE(WaitForText(cmdOut, "ran", 15000).find("ran"), std::string::npos);
  // Gives a wrongly started planted copy time to write its report before its absence is checked.
  Sleep(300);
  EXPECT_FALSE(FileExists(planted));
}

static void write_aged_file(const std::wstring& path, ULONGLONG ageMinutes) {
  // The shortcut only has to exist. Its last-write time is what the launch sweep judges by.
  ASSERT_TRUE(WriteTextFile(path, "old launch"));
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t = {{now.dwLowDateTime, now.dwHighDateTime}};
  // FILETIME counts 100 ns units, so one minute is 60 × 10,000,000. For example, 60 minutes
  // subtracts 36,000,000,000.
  t.QuadPart -= ageMinutes * 60 * 10000000ull;
  const FILETIME then = {t.LowPart, t.HighPart};
  // Write-attribute access is enough for SetFileTime. The third time passed is the last-write
  // time.
  const UniqueFileHandle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  SetFileTime(file.get(), nullptr, nullptr, &then);
}

TEST_F(ExecTest, TheExplorerLaunchPassesTheParameters) {
  // Launch shortcuts of earlier launches go once they are surely read; recent ones stay.
  const std::wstring launchFolder = VelTempFolder() + L"VelLaunch";
  MakeDirs(launchFolder);
  // One hour old, so the sweep removes it. The one-minute-old file beside it must stay.
  write_aged_file(launchFolder + L"\\test_old.lnk", 60);
  write_aged_file(launchFolder + L"\\test_recent.lnk", 1);
  // Lua_ExplorerExec and Lua_Exec with its fifth argument true both take the Explorer launch. Each
  // gets its own report and parameters.
  const std::wstring viaExplorerExec = Report(L"explorer 1.txt", L" 0 --x \"a b\"", "ex_params1");
  const std::wstring viaExec = Report(L"explorer 2.txt", L" 0 --y", "ex_params2");
  ASSERT_TRUE(RunScriptOk("ex_ok1 = Lua_ExplorerExec(ex_child, ex_params1) "
                        "ex_ok2 = Lua_Exec(ex_child, '', ex_params2, false, true) "
                        "ex_ok3 = Lua_ExplorerExec(ex_child, '') "
                        "ex_ok4 = Lua_ExplorerExec('C:\\\\a\"b.exe', '')"));
  EXPECT_TRUE(ScriptBool("ex_ok1"));
  EXPECT_TRUE(ScriptBool("ex_ok2"));
  EXPECT_TRUE(ScriptBool("ex_ok3"));
  EXPECT_FALSE(ScriptBool("ex_ok4"));  // a double quote in a file name is refused
  std::string text = WaitForText(viaExplorerExec, "done", 15000);
  EXPECT_NE(text.find(" 0 --x \"a b\""), std::string::npos) << text;
  EXPECT_NE(text.find("cwd " + bin_folder() + "\n"), std::string::npos) << text;
  text = WaitForText(viaExec, "done", 15000);
  EXPECT_NE(text.find(" 0 --y"), std::string::npos) << text;
  EXPECT_NE(WaitForText(default_report(), "done", 15000).find("done"), std::string::npos);
  EXPECT_FALSE(FileExists(launchFolder + L"\\test_old.lnk"));
  EXPECT_TRUE(FileExists(launchFolder + L"\\test_recent.lnk"));
  // The launch folder is outside the scratch folder, so the recent file is removed by hand.
  DeleteFileW((launchFolder + L"\\test_recent.lnk").c_str());
}

// The launch folder is in the user's own temporary folder: a link planted there under its name
// must not lead the elevated sweep to delete shortcuts somewhere else.
TEST_F(ExecTest, TheLaunchSweepDoesNotFollowAPlantedLink) {
  const std::wstring launchFolder = VelTempFolder() + L"VelLaunch";
  // Clears any real VelLaunch folder so the link can take its name.
  ScriptCall("Lua_DelFileRecursive([[" + VelWideToUtf8(launchFolder) + "]])");
  ASSERT_FALSE(FileExists(launchFolder));
  const std::wstring victim = dir_ / L"victim";
  MakeDirs(victim);
  write_aged_file(victim + L"\\someone_elses.lnk", 60);
  // The test is skipped, not failed, where such a link cannot be made.
  if (!MakeUnixSymlink(victim, launchFolder)) GTEST_SKIP() << "no Unix symbolic link could be made";
  ASSERT_TRUE(FileExists(launchFolder + L"\\someone_elses.lnk"));  // reached through the link
  Report(L"explorer 3.txt", L" 0 --z", "ex_params3");
  // The call itself must still succeed. Only what happens through the link is checked.
  ASSERT_TRUE(RunScriptOk("ex_ok5 = Lua_ExplorerExec(ex_child, ex_params3)"));
  EXPECT_TRUE(FileExists(victim + L"\\someone_elses.lnk"));
  WIN32_FIND_DATAW found;
  // Any launch shortcut (launch_*.lnk) in the victim folder means the launch wrote through the
  // link.
  UniqueFindHandle find(FindFirstFileW((victim + L"\\launch_*.lnk").c_str(), &found));
  EXPECT_FALSE(find) << "a launch shortcut was written through the link";
  // Removing the link leaves the victim folder alone and frees the name for the next run.
  RunUnixShell("rm -f '" + UnixPathOf(launchFolder) + "'");
}
