// velinstaller_e2e_test.cpp - runs the real setup programs under Wine and checks what they did.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "krbaselog.h"
#include "velhandle.h"
#include "velstring.h"
#include "velpath.h"
#include "dialogdriver.h"
#include "processrun.h"
#include "testfs.h"

static const wchar_t kDefaultMutex[] = L"Global\\{A043B702-166A-4FB8-9733-E2BC4713F36F}";

static bool replace_manifest(const std::wstring& program, const std::string& text);

// One run of the test installer with its steering variables.
class SetupRun {
 public:
  explicit SetupRun(const std::wstring& scenario = L"") : dir_(L"e2e") {
    trace_ = dir_ / L"trace.txt";
    SetEnvironmentVariableW(L"VEL_T_TRACE", trace_.c_str());
    SetEnvironmentVariableW(L"VEL_T_SCENARIO", scenario.c_str());
    SetEnvironmentVariableW(L"VEL_T_INSTALL_PATH", (dir_ / L"Product").c_str());
    SetEnvironmentVariableW(L"VEL_T_GUID", nullptr);
    SetEnvironmentVariableW(L"VEL_T_APPID", nullptr);
    SetEnvironmentVariableW(L"VEL_T_SCOPE", nullptr);
  }
  ~SetupRun() {
    for (const wchar_t* name :
         {L"VEL_T_TRACE", L"VEL_T_SCENARIO", L"VEL_T_INSTALL_PATH", L"VEL_T_GUID", L"VEL_T_APPID", L"VEL_T_SCOPE"})
      SetEnvironmentVariableW(name, nullptr);
  }
  // An interactive run shows the install dialog: it is closed as soon as it appears.
  ProcessResult Run(const std::wstring& args, bool captureTraces = false, const std::wstring& program = L"") {
    RunOptions options;
    options.captureTraces = captureTraces;
    std::atomic<bool> done{false};
    std::thread closer([&] {
      while (!done.load()) {
        if (HWND dialog = FindWindowW(L"CDlgInstall", nullptr)) PostMessageW(dialog, WM_CLOSE, 0, 0);
        Sleep(200);
      }
    });
    const std::wstring path = program.empty() ? TestBinDir() + L"velsetup_test.exe" : program;
    ProcessResult r = RunProcess(L"\"" + path + L"\" " + args, options);
    done.store(true);
    closer.join();
    return r;
  }
  ProcessResult RunWithListener(const std::wstring& extra = L"") {
    return RunProcess(L"\"" + TestBinDir() + L"vellistener.exe\" \"" + TestBinDir() +
                      L"velsetup_test.exe\" " + extra);
  }
  // The test installer with its manifest asking for no elevation: it runs with the caller's token.
  std::wstring AsInvokerCopy() const {
    const std::wstring copy = dir_ / L"asinvoker.exe";
    if (!CopyFileW((TestBinDir() + L"velsetup_test.exe").c_str(), copy.c_str(), FALSE)) return L"";
    std::string manifest = ReadTextFile(TestBinDir() + L"velsetup.manifest");
    const std::string from = "level=\"requireAdministrator\"";
    const size_t at = manifest.find(from);
    if (at == std::string::npos) return L"";
    manifest.replace(at, from.size(), "level=\"asInvoker\"");
    return replace_manifest(copy, manifest) ? copy : L"";
  }
  std::string Events() const { return ReadTextFile(trace_); }
  std::wstring InstallPath() const { return dir_ / L"Product"; }

 private:
  ScratchDir dir_;
  std::wstring trace_;
};

static BOOL CALLBACK add_language(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR found) {
  reinterpret_cast<std::vector<WORD>*>(found)->push_back(language);
  return TRUE;
}

// RT_MANIFEST 1 of the program, in whatever language it had, becomes text (language neutral).
static bool replace_manifest(const std::wstring& program, const std::string& text) {
  std::vector<WORD> languages;
  {
    UniqueLibrary image(LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!image) return false;
    EnumResourceLanguagesW(image.get(), MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1), add_language,
                           reinterpret_cast<LONG_PTR>(&languages));
  }
  HANDLE update = BeginUpdateResourceW(program.c_str(), FALSE);
  if (!update) return false;
  bool ok = true;
  for (WORD language : languages)
    ok = UpdateResourceW(update, MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1), language, nullptr, 0) && ok;
  ok = UpdateResourceW(update, MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1), 0, const_cast<char*>(text.data()),
                       static_cast<DWORD>(text.size())) && ok;
  return EndUpdateResourceW(update, !ok) && ok;
}

// Runs the command line with this user's limited token (the linked token of the elevated one): the
// process is not elevated. Its exit code; none when the system gives no such token.
static std::optional<DWORD> run_limited(const std::wstring& commandLine) {
  HANDLE own = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &own)) return std::nullopt;
  const UniqueHandle ownToken(own);
  TOKEN_LINKED_TOKEN linked = {};
  DWORD size = 0;
  if (!GetTokenInformation(own, TokenLinkedToken, &linked, sizeof linked, &size) || !linked.LinkedToken)
    return std::nullopt;
  const UniqueHandle linkedToken(linked.LinkedToken);
  HANDLE primary = nullptr;
  if (!DuplicateTokenEx(linked.LinkedToken, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary, &primary))
    return std::nullopt;
  const UniqueHandle primaryToken(primary);
  std::wstring cmd = commandLine;
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessAsUserW(primary, nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return std::nullopt;
  const UniqueHandle thread(pi.hThread), process(pi.hProcess);
  if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 255);
    WaitForSingleObject(pi.hProcess, 5000);
    return std::nullopt;
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  return code;
}

static std::string silent_events(const std::wstring& path) {
  return "BeforeInit\nBeforeInstall ss=true path=" + VelWideToUtf8(path) +
         "\nOnInstall\nBeforeComplete\nAfterComplete\n";
}

TEST(SetupE2E, SilentFromCommandLineFiresFiveEventsAndTellsTheListener) {
  SetupRun run;
  ProcessResult r = run.RunWithListener();
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0u) << "vellistener: 0 means message 3014 arrived";
  EXPECT_EQ(run.Events(), silent_events(run.InstallPath()));
}

TEST(SetupE2E, ModeDecision) {
  struct Case {
    const wchar_t* scenario;
    const wchar_t* args;
    bool silent;
  } cases[] = {
      {L"", L"", false},
      {L"", L"/InstallSlience TRUE", false},     // exact, case-sensitive value
      {L"", L"/InstallSlience", false},
      {L"ss", L"", true},                          // the script asks for it
      {L"ss", L"/InstallSlience TRUE", true},
      {L"ss_disabled", L"", false},                // not allowed by global_enable_ss_install
      {L"ss_disabled", L"/InstallSlience true", true},
  };
  for (const Case& c : cases) {
    SetupRun run(c.scenario);
    ProcessResult r = run.Run(c.args);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0u) << c.scenario << " " << c.args;
    EXPECT_EQ(run.Events(), c.silent ? silent_events(run.InstallPath()) : "BeforeInit\n")
        << c.scenario << " " << c.args;
  }
}

TEST(SetupE2E, EventBoundToANonFunctionIsSkipped) {
  SetupRun run(L"nonfunc");
  ProcessResult r = run.RunWithListener();
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_EQ(run.Events(), "BeforeInit\nBeforeInstall ss=true path=" + VelWideToUtf8(run.InstallPath()) +
                              "\nAfterComplete\n");
}

TEST(SetupE2E, SecondCopyLeavesAtOnceUnlessSilentIsAsked) {
  struct Case {
    const wchar_t* guid;   // nullptr: not configured
    const wchar_t* appId;  // nullptr: 917
    std::wstring held;     // the mutex another copy holds
    const wchar_t* args;
    bool blocked;
  } cases[] = {
      {nullptr, nullptr, std::wstring(kDefaultMutex) + L"917", L"", true},
      {nullptr, nullptr, std::wstring(kDefaultMutex) + L"917", L"/InstallSlience false", false},
      {nullptr, nullptr, std::wstring(kDefaultMutex), L"", false},
      {nullptr, L"(none)", std::wstring(kDefaultMutex), L"", true},
      {nullptr, L"(string)", std::wstring(kDefaultMutex) + L"918", L"", true},
      {L"(empty)", nullptr, std::wstring(kDefaultMutex) + L"917", L"", true},
      {L"Local\\VelTestGuard", nullptr, L"Local\\VelTestGuard", L"", true},
      {L"Local\\VelTestGuard", nullptr, std::wstring(kDefaultMutex) + L"917", L"", false},
  };
  for (const Case& c : cases) {
    SetupRun run;
    if (c.guid) SetEnvironmentVariableW(L"VEL_T_GUID", c.guid);
    if (c.appId) SetEnvironmentVariableW(L"VEL_T_APPID", c.appId);
    UniqueHandle other(CreateMutexW(nullptr, FALSE, c.held.c_str()));
    ASSERT_TRUE(other);
    ProcessResult r = run.Run(c.args, c.blocked);
    other.reset();
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(run.Events(), c.blocked ? "" : "BeforeInit\n") << c.held << " " << c.args;
    if (c.blocked) {
      EXPECT_TRUE(r.HasTrace(L"xm CreateAppInstance return true")) << c.held;
    }
  }
}

TEST(SetupE2E, ScriptErrorShowsTheReportAndFailsTheProcess) {
  SetupRun run(L"error");
  BoxAnswer box;
  std::thread answer([&] { box = AnswerMessageBox(L":-( 杯具，脚本执行时发生错误", IDOK, 30000); });
  ProcessResult r = run.Run(L"");
  answer.join();
  ASSERT_TRUE(box.found);
  EXPECT_EQ(box.text.rfind(L"instscript.lua:15: boom 故障\n      <call stack>\n", 0), 0u) << box.text;
  EXPECT_NE(box.text.find(L"--  | error() : line -1"), std::wstring::npos) << box.text;
  EXPECT_NE(box.text.find(L"请向我们反馈以上错误信息，以便我们改善产品质量！"), std::wstring::npos);
  EXPECT_EQ(r.exitCode, 2u);
  EXPECT_EQ(run.Events(), "BeforeInit\n");
}

// Unattended, nobody would close the box: the report goes to the log and the run ends at once,
// still telling the listener.
TEST(SetupE2E, ScriptErrorInASilentRunIsLoggedWithoutABox) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::wstring daily = VelTempFolder() + KRLogDailyName(L"Install", now.wYear, now.wMonth, now.wDay);
  const size_t logStart = ReadTextFile(daily).size();
  SetupRun run(L"error");
  DoneListener listener;
  BoxAnswer box;
  std::thread answer([&] { box = AnswerMessageBox(L":-( 杯具，脚本执行时发生错误", IDOK, 8000); });
  RunOptions options;
  options.timeoutMs = 20000;
  ProcessResult r = RunProcess(L"\"" + TestBinDir() + L"velsetup_test.exe\" /InstallSlience true" + listener.Switch(),
                               options);
  answer.join();
  EXPECT_FALSE(box.found) << "an error box in a silent run";
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 2u);
  const std::string log = ReadTextFile(daily).substr(logStart);
  EXPECT_NE(log.find("script error: "), std::string::npos) << log;
  EXPECT_NE(log.find("boom 故障"), std::string::npos) << log;
  for (int i = 0; i < 50 && listener.Count() == 0; ++i) Sleep(20);
  EXPECT_EQ(listener.Count(), 1);
}

TEST(SetupE2E, ScriptsOwnExitKeepsItsCode) {
  SetupRun run(L"exit0");
  ProcessResult r = run.Run(L"");
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_EQ(run.Events(), "BeforeInit\n");
}

// The done message is bounded: a listener that never answers cannot hold the installer.
TEST(SetupE2E, HungListenerDoesNotHoldTheInstall) {
  SetupRun run;
  DoneListener hung(false);
  const DWORD start = GetTickCount();
  ProcessResult r = run.Run(L"/InstallSlience true" + hung.Switch());
  ASSERT_TRUE(r.started);
  ASSERT_FALSE(r.timedOut) << "the installer waited for the hung listener";
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_LT(GetTickCount() - start, 30000u);
  EXPECT_EQ(run.Events(), silent_events(run.InstallPath()));
}

// However the install ends, a waiting parent hears of it, once; the script's own code stays.
TEST(SetupE2E, ScriptsOwnExitStillTellsTheListener) {
  struct Case {
    const wchar_t* scenario;
    DWORD exitCode;
  } cases[] = {{L"exit7", 7}, {L"exit0", 0}, {L"", 0}};
  for (const Case& c : cases) {
    SetupRun run(c.scenario);
    DoneListener listener;
    ProcessResult r = run.Run(L"/InstallSlience true" + listener.Switch());
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, c.exitCode) << VelWideToUtf8(c.scenario);
    for (int i = 0; i < 50 && listener.Count() == 0; ++i) Sleep(20);
    EXPECT_EQ(listener.Count(), 1) << VelWideToUtf8(c.scenario);
  }
}

// A setup program whose own scripts are damaged fails with its code instead of passing for done.
TEST(SetupE2E, UnreadableScriptsEndWithTheirCode) {
  for (const wchar_t* chunk : {L"GLOBAL_VAR.LUAC", L"INSTSCRIPT.LUAC"}) {
    SetupRun run;
    ScratchDir dir(L"damaged");
    const std::wstring exe = dir / L"damaged_setup.exe";
    ASSERT_TRUE(CopyFileW((TestBinDir() + L"velsetup_test.exe").c_str(), exe.c_str(), FALSE));
    HANDLE update = BeginUpdateResourceW(exe.c_str(), FALSE);
    ASSERT_NE(update, nullptr);
    char garbage[] = "\x1bLua\x52 not a chunk";
    ASSERT_TRUE(UpdateResourceW(update, L"LUA", chunk, MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), garbage,
                                sizeof garbage));
    ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
    ProcessResult r = RunProcess(L"\"" + exe + L"\" /InstallSlience true");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 4u) << VelWideToUtf8(chunk);
    EXPECT_EQ(run.Events(), "") << "no event ran";
  }
}

// The stub the packer writes resources into, started as it is built (no resources at all), silent
// or not: it ends with the unreadable-scripts code and says why in the log, with no window.
TEST(SetupE2E, TheStubWithoutResourcesEndsWithItsCodeAndSaysWhy) {
  for (const wchar_t* args : {L" /S", L" /InstallSlience true", L""}) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    const std::wstring daily = VelTempFolder() + KRLogDailyName(L"Install", now.wYear, now.wMonth, now.wDay);
    const size_t logStart = ReadTextFile(daily).size();
    std::vector<std::wstring> windows;
    RunOptions options;
    options.timeoutMs = 20000;
    options.windows = &windows;
    const wchar_t* stub = sizeof(void*) == 8 ? L"velstub-x86_64.exe" : L"velstub-i686.exe";
    const ProcessResult r = RunProcess(L"\"" + TestBinDir() + stub + L"\"" + args, options);
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut) << VelWideToUtf8(args);
    EXPECT_EQ(r.exitCode, 4u) << VelWideToUtf8(args);
    EXPECT_TRUE(windows.empty()) << VelWideToUtf8(args) << ": " << VelWideToUtf8(windows.empty() ? L"" : windows[0]);
    const std::string log = ReadTextFile(daily).substr(logStart);
    EXPECT_NE(log.find("the setup program's own script GLOBAL_VAR.LUAC is missing or cannot be loaded: exit 4"),
              std::string::npos)
        << VelWideToUtf8(args) << ": " << log;
  }
}

TEST(SetupE2E, DailyLogRecordsTheToolStep) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::wstring daily =
      VelTempFolder() + KRLogDailyName(L"Install", now.wYear, now.wMonth, now.wDay);
  SetupRun run;
  ProcessResult r = run.Run(L"/InstallSlience true");
  ASSERT_EQ(r.exitCode, 0u);
  const std::string text = ReadTextFile(daily);
  const std::string expected = "] [info] [";
  EXPECT_NE(text.find(expected), std::string::npos) << text;
  EXPECT_NE(text.find("[installmgr.cpp KillAllToolProcess: "), std::string::npos) << text;
  EXPECT_NE(text.find("strAppPath:" + VelWideToUtf8(run.InstallPath()) + "\\Tools\\"), std::string::npos);
}

// The install worker's failures in a silent run: each ends the run by itself with its own code,
// tells the listener once and shows no window (not the delete question, not a crash box).
TEST(SetupE2E, SilentWorkerFailuresEndWithTheirCodesWithoutAWindow) {
  const struct {
    const wchar_t* scenario;
    DWORD code;
  } cases[] = {
      {L"delete_locked", 3},  // the cannot-delete question's default: Abort
      {L"worker_exit", 6},    // os.exit(6) on the worker
      {L"abort", 8},          // abort(): an internal error, not the user's Abort
      {L"crash", 8},          // an access violation inside a native call
  };
  for (const auto& c : cases) {
    const std::string what = VelWideToUtf8(c.scenario);
    SetupRun run(c.scenario);
    ScratchDir dir(L"locked");
    const std::wstring locked = dir / L"in use.txt";
    WriteTextFile(locked, "held");
    UniqueFileHandle hold(CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(hold);
    SetEnvironmentVariableW(L"VEL_T_LOCKED", locked.c_str());
    SetEnvironmentVariableW(L"VEL_T_EXIT", L"6");
    DoneListener listener;
    std::vector<std::wstring> windows;
    RunOptions options;
    options.timeoutMs = 40000;
    options.windows = &windows;
    const ProcessResult r = RunProcess(
        L"\"" + TestBinDir() + L"velsetup_test.exe\" /InstallSlience true" + listener.Switch(), options);
    SetEnvironmentVariableW(L"VEL_T_LOCKED", nullptr);
    SetEnvironmentVariableW(L"VEL_T_EXIT", nullptr);
    ASSERT_TRUE(r.started) << what;
    EXPECT_FALSE(r.timedOut) << what;
    EXPECT_EQ(r.exitCode, c.code) << what;
    EXPECT_TRUE(windows.empty()) << what << ": " << VelWideToUtf8(windows.empty() ? L"" : windows[0]);
    EXPECT_EQ(run.Events(), "BeforeInit\nBeforeInstall ss=true path=" + VelWideToUtf8(run.InstallPath()) +
                                "\nOnInstall\n")
        << what;
    for (int i = 0; i < 50 && listener.Count() == 0; ++i) Sleep(20);
    EXPECT_EQ(listener.Count(), 1) << what;
  }
}

namespace {
struct ResourceCopy {
  HANDLE update;
  bool ok;
};

// Resource enumeration callbacks are stdcall on i686: named functions, not lambdas.
BOOL CALLBACK copy_resource(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
  ResourceCopy& c = *reinterpret_cast<ResourceCopy*>(param);
  const bool isSkin = !IS_INTRESOURCE(type) && _wcsicmp(type, L"ZIP") == 0 && IS_INTRESOURCE(name) &&
                      reinterpret_cast<ULONG_PTR>(name) == 249;
  if (isSkin) return TRUE;
  const HRSRC found = FindResourceW(module, name, type);
  void* data = found ? LockResource(LoadResource(module, found)) : nullptr;
  const WORD lang = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
  c.ok = c.ok && data && UpdateResourceW(c.update, type, name, lang, data, SizeofResource(module, found));
  return TRUE;
}

BOOL CALLBACK copy_type(HMODULE module, LPWSTR type, LONG_PTR param) {
  return EnumResourceNamesW(module, type, copy_resource, param);
}
}  // namespace

// Writes a copy of the test installer whose skin resource (ZIP 249) is bytes, or missing when
// bytes is null: every resource is written anew, all but the skin taken from the original.
static bool setup_with_skin(const std::wstring& exe, const char* bytes) {
  const std::wstring original = TestBinDir() + L"velsetup_test.exe";
  if (!CopyFileW(original.c_str(), exe.c_str(), FALSE)) return false;
  const HMODULE source = LoadLibraryExW(original.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  HANDLE update = BeginUpdateResourceW(exe.c_str(), TRUE);
  if (!source || !update) return false;
  ResourceCopy copy = {update, true};
  EnumResourceTypesW(source, copy_type, reinterpret_cast<LONG_PTR>(&copy));
  if (bytes)
    copy.ok = copy.ok && UpdateResourceW(update, L"ZIP", MAKEINTRESOURCEW(249),
                                         MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED),
                                         const_cast<char*>(bytes), static_cast<DWORD>(strlen(bytes)));
  FreeLibrary(source);
  return EndUpdateResourceW(update, FALSE) && copy.ok;
}

// The install dialog cannot be shown: its skin resource is missing, or its layout cannot be built
// (the toolkit's own message is the only window). The run ends with 10, not as if installed.
TEST(SetupE2E, ADialogThatCannotBeShownEndsWithItsCode) {
  const struct {
    const char* what;
    const char* skin;  // nullptr: no skin resource
    size_t windows;
  } cases[] = {{"missing skin", nullptr, 0}, {"skin without a layout", "not a zip archive", 1}};
  for (const auto& c : cases) {
    SetupRun run;
    ScratchDir dir(L"noskin");
    const std::wstring exe = dir / L"noskin_setup.exe";
    ASSERT_TRUE(setup_with_skin(exe, c.skin)) << c.what;
    DoneListener listener;
    std::vector<std::wstring> windows;
    RunOptions options;
    options.timeoutMs = 40000;
    options.windows = &windows;
    const ProcessResult r = RunProcess(L"\"" + exe + L"\"" + listener.Switch(), options);
    ASSERT_TRUE(r.started) << c.what;
    EXPECT_FALSE(r.timedOut) << c.what;
    EXPECT_EQ(r.exitCode, 10u) << c.what;
    std::wstring seen;
    for (const std::wstring& w : windows) seen += w + L"; ";
    EXPECT_EQ(windows.size(), c.windows) << c.what << ": " << VelWideToUtf8(seen);
    if (c.windows && !windows.empty()) {
      EXPECT_EQ(windows[0], L"#32770: Vel") << c.what;
    }
    EXPECT_EQ(run.Events(), "BeforeInit\n") << c.what;
    for (int i = 0; i < 50 && listener.Count() == 0; ++i) Sleep(20);
    EXPECT_EQ(listener.Count(), 1) << c.what;
  }
}

// The scope the configuration, the switches and the process's rights give: a per-machine install
// in a process that is not elevated ends with 12 after VELSE_BeforeInit, before anything is
// installed; a per-user one runs without elevation. The programs whose manifest asks for
// administrator rights run elevated.
TEST(SetupE2E, InstallScopeByConfigurationSwitchAndRights) {
  struct Case {
    const wchar_t* scope;  // VEL_T_SCOPE; null: not configured
    const wchar_t* args;
    bool elevated;  // the program as built (requireAdministrator), or its asInvoker copy
    DWORD exitCode;
  } cases[] = {
      {nullptr, L"", false, 12},
      {L"machine", L"", false, 12},
      {L"machine", L"/CURRENTUSER", false, 12},
      {L"either", L"/allusers", false, 12},
      {L"either", L"", false, 0},
      {L"either", L"/ALLUSERS /CurrentUser", false, 0},
      {L"user", L"/ALLUSERS", false, 0},
      {L"machine", L"", true, 0},
      {L"either", L"/ALLUSERS", true, 0},
  };
  for (const Case& c : cases) {
    SetupRun run(L"ss");
    SetEnvironmentVariableW(L"VEL_T_SCOPE", c.scope);
    const std::wstring program = c.elevated ? L"" : run.AsInvokerCopy();
    ASSERT_TRUE(c.elevated || !program.empty()) << "no asInvoker copy";
    const std::wstring what = std::wstring(c.scope ? c.scope : L"(none)") + L" " + c.args;
    std::optional<DWORD> code;
    if (c.elevated) {
      const ProcessResult r = run.Run(c.args);
      if (r.started && !r.timedOut) code = r.exitCode;
    } else {
      code = run_limited(L"\"" + program + L"\" " + c.args);
    }
    ASSERT_TRUE(code.has_value()) << VelWideToUtf8(what) << ": not run";
    EXPECT_EQ(*code, c.exitCode) << VelWideToUtf8(what);
    if (c.exitCode == 12) {
      EXPECT_EQ(run.Events(), "BeforeInit\n") << VelWideToUtf8(what);
      EXPECT_FALSE(FileExists(run.InstallPath())) << VelWideToUtf8(what);
    } else {
      EXPECT_EQ(run.Events(), silent_events(run.InstallPath())) << VelWideToUtf8(what);
    }
  }
}

static const wchar_t kTxKey[] = L"Software\\VelSetupTxTest";

static bool tx_key_exists() {
  UniqueRegKey key;
  return RegOpenKeyExW(HKEY_CURRENT_USER, kTxKey, 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

// A silent install ended by its script before the end of VELSE_BeforeComplete (os.exit with any
// code, 0 included) leaves nothing it wrote; one that runs to its end keeps it.
TEST(SetupE2E, AnInstallThatEndsEarlyLeavesNothingAFinishedOneStays) {
  struct Case {
    const wchar_t* scenario;
    const wchar_t* exitCode;
    DWORD code;
    bool kept;
  } cases[] = {{L"tx_exit", L"7", 7, false}, {L"tx_exit", L"0", 0, false}, {L"tx_keep", nullptr, 0, true}};
  for (const Case& c : cases) {
    const std::string what = VelWideToUtf8(c.scenario) + " " + (c.exitCode ? VelWideToUtf8(c.exitCode) : "");
    RegDeleteTreeW(HKEY_CURRENT_USER, kTxKey);
    SetupRun run(c.scenario);
    SetEnvironmentVariableW(L"VEL_T_EXIT", c.exitCode);
    const ProcessResult r = RunProcess(L"\"" + TestBinDir() + L"velsetup_test.exe\" /InstallSlience true");
    SetEnvironmentVariableW(L"VEL_T_EXIT", nullptr);
    ASSERT_TRUE(r.started) << what;
    EXPECT_EQ(r.exitCode, c.code) << what;
    EXPECT_NE(run.Events().find("written\n"), std::string::npos) << what;
    EXPECT_EQ(FileExists(run.InstallPath() + L"\\copy.bin"), c.kept) << what;
    EXPECT_EQ(FileExists(run.InstallPath()), c.kept) << what;
    EXPECT_EQ(tx_key_exists(), c.kept) << what;
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, kTxKey);
}

// A killed install leaves what it wrote; the next start of the setup rolls it back before its
// first event.
TEST(SetupE2E, TheNextRunRollsBackAKilledInstall) {
  RegDeleteTreeW(HKEY_CURRENT_USER, kTxKey);
  SetupRun run(L"tx_hold");
  std::wstring cmd = L"\"" + TestBinDir() + L"velsetup_test.exe\" /InstallSlience true";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  const UniqueHandle thread(pi.hThread), process(pi.hProcess);
  for (int i = 0; i < 600 && run.Events().find("written\n") == std::string::npos; ++i) Sleep(50);
  ASSERT_NE(run.Events().find("written\n"), std::string::npos);
  TerminateProcess(pi.hProcess, 255);
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(FileExists(run.InstallPath() + L"\\copy.bin"));
  EXPECT_TRUE(tx_key_exists());

  SetEnvironmentVariableW(L"VEL_T_SCENARIO", L"exit0");  // ends in VELSE_BeforeInit
  const ProcessResult next = RunProcess(L"\"" + TestBinDir() + L"velsetup_test.exe\" /InstallSlience true");
  ASSERT_TRUE(next.started);
  EXPECT_EQ(next.exitCode, 0u);
  EXPECT_FALSE(FileExists(run.InstallPath()));
  EXPECT_FALSE(tx_key_exists());
  RegDeleteTreeW(HKEY_CURRENT_USER, kTxKey);
}
