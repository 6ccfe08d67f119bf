// system_test.cpp - service control, the command line and facts about the system, driven through scripts.
#include <gtest/gtest.h>
#include <windows.h>

#include "velservice.h"
#include "scriptcall.h"
#include "scriptrun.h"
#include "velhandle.h"

namespace {

// A demand-start service of velprocsvc.exe registered for one test and deleted afterwards.
class TestService {
 public:
  // The name is unique per process and per call. It goes on the service's command line because
  // velprocsvc.exe registers its control handler under argv[1]. "hang" is added for the variant
  // that never reaches running.
  explicit TestService(bool hang) : name_(UniqueName(L"VelProcSvc")) {
    manager_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    const std::wstring binary =
        L"\"" + TestBinDir() + L"velprocsvc.exe\" " + name_ + (hang ? L" hang" : L"");
    // If the manager cannot be opened, service_ stays null and created() returns false. Every test
    // asserts created() before using the service.
    if (manager_)
      service_ = CreateServiceW(manager_, name_.c_str(), name_.c_str(), SERVICE_ALL_ACCESS,
                                SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                binary.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  ~TestService() {
    // Only a service that was created is stopped and deleted. The manager handle is closed last,
    // after the service handle.
    if (service_) {
      StopOrEnd();
      DeleteService(service_);
      CloseServiceHandle(service_);
    }
    if (manager_) CloseServiceHandle(manager_);
  }
  TestService(const TestService&) = delete;
  TestService& operator=(const TestService&) = delete;

  bool created() const { return service_ != nullptr; }
  const std::wstring& name() const { return name_; }
  // A failed query returns 0, which matches none of the SERVICE_* state constants.
  DWORD State() const {
    SERVICE_STATUS status = {};
    return QueryServiceStatus(service_, &status) ? status.dwCurrentState : 0;
  }

 private:
  // Asks the service to stop; one that cannot take the request has its process ended (Wine's
  // service manager then keeps the old state, but deleting the service still works).
  void StopOrEnd() {
    SERVICE_STATUS status = {};
    if (State() == SERVICE_STOPPED) return;
    if (ControlService(service_, SERVICE_CONTROL_STOP, &status)) {
      // Polls at most 100 times with 50 ms sleeps, about 5 seconds, for the stop to complete.
      for (int i = 0; i < 100 && State() != SERVICE_STOPPED; ++i) Sleep(50);
      if (State() == SERVICE_STOPPED) return;
    }
    // Reached when the stop request failed or timed out. It looks up the service's process id,
    // ends that process with exit code 255 and waits up to 5 seconds for it.
    SERVICE_STATUS_PROCESS info = {};
    DWORD size = 0;
    if (QueryServiceStatusEx(service_, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&info), sizeof info,
                             &size)) {
      if (UniqueHandle process{OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, info.dwProcessId)}) {
        TerminateProcess(process.get(), 255);
        WaitForSingleObject(process.get(), 5000);
      }
    }
  }

  std::wstring name_;
  SC_HANDLE manager_ = nullptr;
  SC_HANDLE service_ = nullptr;
};

// RunScript gives each returned value as text, so a script that returns one boolean compares equal
// to one of these.
const std::vector<std::string> kTrue = {"true"};
const std::vector<std::string> kFalse = {"false"};

// Builds "return Lua_SCM('<name>', '<action>')". Single quotes are enough because UniqueName
// output holds only letters, digits and "_".
std::string Scm(const TestService& service, const char* action) {
  return "return Lua_SCM('" + Utf8(service.name()) + "', '" + action + "')";
}

}  // namespace

TEST(SystemFunctions, ScmStartsAndStopsARealService) {
  TestService service(false);
  ASSERT_TRUE(service.created()) << GetLastError();
  ASSERT_EQ(service.State(), (DWORD)SERVICE_STOPPED);

  EXPECT_EQ(RunScript(Scm(service, "start")), kTrue);
  EXPECT_EQ(service.State(), (DWORD)SERVICE_RUNNING);
  // The action is matched without regard to case, as "Start" and "STOP" show. "restart" is not
  // accepted: it returns false and leaves the service running.
  EXPECT_EQ(RunScript(Scm(service, "Start")), kTrue);  // already running: no second start request
  EXPECT_EQ(RunScript(Scm(service, "restart")), kFalse);
  EXPECT_EQ(service.State(), (DWORD)SERVICE_RUNNING);

  EXPECT_EQ(RunScript(Scm(service, "STOP")), kTrue);
  EXPECT_EQ(service.State(), (DWORD)SERVICE_STOPPED);
  // Stopping a service that is already stopped still returns true.
  EXPECT_EQ(RunScript(Scm(service, "stop")), kTrue);
}

// A service that does not exist counts as already in the requested state, so both start and stop
// return true.
TEST(SystemFunctions, ScmOnAMissingServiceIsDone) {
  const std::string name = Utf8(UniqueName(L"VelProcNoSvc"));
  EXPECT_EQ(RunScript("return Lua_SCM('" + name + "', 'start')"), kTrue);
  EXPECT_EQ(RunScript("return Lua_SCM('" + name + "', 'stop')"), kTrue);
}

// The C++ call is given a 1500 ms limit. The hanging service stays start-pending, so the call must
// wait out the limit and then return false. The test allows 1400 ms for tick granularity and
// requires it to finish well before 15 s.
TEST(SystemFunctions, ServiceThatNeverStartsEndsTheWaitWithFalse) {
  TestService service(true);
  ASSERT_TRUE(service.created()) << GetLastError();
  const DWORD start = GetTickCount();
  EXPECT_FALSE(VelControlService(service.name(), VelServiceAction::kStart, 1500));
  // DWORD subtraction stays correct even if the tick count wraps once between the two reads.
  const DWORD elapsed = GetTickCount() - start;
  EXPECT_GE(elapsed, 1400u);
  EXPECT_LT(elapsed, 15000u);
  EXPECT_EQ(service.State(), (DWORD)SERVICE_START_PENDING);
}

TEST(SystemFunctions, ScmFailuresAreTraced) {
  TestService service(false);
  ASSERT_TRUE(service.created()) << GetLastError();
  // substr(7) drops "return " so that only the Lua_SCM call sits inside assert. The runner exits 0
  // only if "restart" yields false.
  ProcessResult result = RunScriptProcess("assert(" + Scm(service, "restart").substr(7) + " == false)");
  EXPECT_EQ(result.exitCode, 0u) << AllTraces(result);
  // These failure traces carry no "luarun: " prefix, so the test looks at the raw traces of the
  // run rather than ScriptTraces.
  EXPECT_TRUE(result.HasTrace(L"xm Unknow Error in fun:Lua_SCM\r\n")) << AllTraces(result);
  EXPECT_TRUE(result.HasTrace(L"xm xm err:")) << AllTraces(result);
}

TEST(SystemFunctions, CommandLineArgvSplitsQuotedArguments) {
  const std::string code = "for i, v in ipairs(Lua_GetCommandLineArgv()) do trace(i .. '=' .. v) end";
  ProcessResult result =
      RunScriptProcess(code, LR"("two words" plain "say \"hi\"" "" back\slash "安装 目录")");
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.exitCode, 0u) << AllTraces(result);
  const std::vector<std::wstring> expected = {
      L"1=" + TestBinDir() + L"velluarun.exe",
      L"2=" + std::wstring(code.begin(), code.end()),
      L"3=two words",
      L"4=plain",
      L"5=say \"hi\"",
      L"6=",
      L"7=back\\slash",
      L"8=安装 目录",
  };
  EXPECT_EQ(ScriptTraces(result), expected);
}

TEST(SystemFunctions, SystemFactsAreWhatTheSystemReports) {
  BOOL wow64 = FALSE;
  ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
  EXPECT_EQ(RunScript("return Lua_IsWow64()"), wow64 ? kTrue : kFalse);

  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExW(&info));
  // Only the major version number is compared. It is read here through the same API the script
  // result is checked against.
  EXPECT_EQ(RunScript("return Lua_GetOSVersion()"), std::vector<std::string>{std::to_string(info.dwMajorVersion)});
}

TEST(SystemFunctions, ModuleFileNameOfLoadedModulesOrTheProgram) {
  wchar_t kernel[MAX_PATH] = L"";
  GetModuleFileNameW(GetModuleHandleW(L"kernel32.dll"), kernel, MAX_PATH);
  const std::string program = Utf8(TestBinDir()) + "velprocess_test.exe";
  // Each args value is pasted into the call. No argument, nil, or a DLL that is not loaded all
  // fall back to the test program's path. A loaded module is found even when its name is given in
  // a different case.
  struct Case {
    const char* args;
    std::string expected;
  } cases[] = {
      {"", program},
      {"nil", program},
      {"'KERNEL32.DLL'", Utf8(kernel)},
      {"'velproc_not_loaded.dll'", program},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RunScript(std::string("return Lua_GetModuleFileName(") + c.args + ")"),
              std::vector<std::string>{c.expected})
        << c.args;
}

TEST(SystemFunctions, DriverInstallPathIsTheProgramFilesFolder) {
  // Wine's only other fixed drive is Z: (the Unix root), which has no program-files folder.
  wchar_t expected[MAX_PATH] = L"";
  ExpandEnvironmentStringsW(L"%ProgramFiles%\\", expected, MAX_PATH);
  std::vector<std::string> path = RunScript("return Lua_GetDriverInstallPath()");
  EXPECT_EQ(path, std::vector<std::string>{Utf8(expected)});
  // The size is asserted before path[0] is used, so an empty result stops before back() is called.
  ASSERT_EQ(path.size(), 1u);
  EXPECT_EQ(path[0].back(), '\\');
}
