// installmgr_test.cpp - event firing and the tool-process step.
#include <gtest/gtest.h>
#include <windows.h>

#include "installmgr.h"
#include "velhandle.h"
#include "velscriptengine.h"
#include "processrun.h"
#include "testfs.h"

static void run(const std::string& code) {
  ASSERT_TRUE(VELScriptEngine::Instance()->DoBuffer(code.data(), code.size(), "test"));
}

TEST(InstallMgr, EventsCallTheirScriptFunctionsOnly) {
  run("fired = '' "
      "function VELSE_BeforeInit() fired = fired .. 'I' end "
      "function VELSE_BeforeInstall() fired = fired .. 'B' end "
      "VELSE_OnInstall = 'not a function' "
      "function VELSE_BeforeComplete() fired = fired .. 'C' end "
      "VELSE_AfterComplete = nil "
      "global_install_path = 'Z:\\\\no\\\\such\\\\place'");
  CInstallMgr& mgr = CInstallMgr::Instance();
  mgr.BeforeInit();
  mgr.BeforeInstall();
  mgr.OnInstall();
  mgr.BeforeComplete();
  mgr.AfterComplete();
  EXPECT_EQ(VELScriptEngine::Instance()->GetGlobalString("fired"), L"IBC");
}

TEST(InstallMgr, WorkerFiresInstallEventsThenPostsDone) {
  run("fired = '' function VELSE_OnInstall() fired = fired .. 'O' end "
      "function VELSE_BeforeComplete() fired = fired .. 'C' end");
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // give this thread a queue
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_TRUE(window);
  const UniqueHandle thread(CreateThread(nullptr, 0, (LPTHREAD_START_ROUTINE)CInstallMgr::InstallWorkerProc,
                                        window, 0, nullptr));
  ASSERT_EQ(WaitForSingleObject(thread.get(), 30000), WAIT_OBJECT_0);
  ASSERT_TRUE(PeekMessageW(&msg, window, WM_INSTALL_THREAD_DONE, WM_INSTALL_THREAD_DONE, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 0u);
  EXPECT_EQ(msg.lParam, 0);
  EXPECT_EQ(VELScriptEngine::Instance()->GetGlobalString("fired"), L"OC");
  DestroyWindow(window);
}

// Copies the sleeper program to path and starts it from there.
static UniqueHandle start_copy(const std::wstring& path) {
  if (!CopyFileW((TestBinDir() + L"velsleeper.exe").c_str(), path.c_str(), FALSE)) return UniqueHandle();
  return UniqueHandle(StartProcess(L"\"" + path + L"\""));
}

static DWORD exit_code_after(const UniqueHandle& process, DWORD waitMs) {
  WaitForSingleObject(process.get(), waitMs);
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
  return code;
}

TEST(InstallMgr, KillAllToolProcessEndsToolsOneLevelDown) {
  ScratchDir dir(L"tools");
  MakeDirs(dir / L"Tools\\helper");
  MakeDirs(dir / L"elsewhere");
  const UniqueHandle tool = start_copy(dir / L"Tools\\helper\\tool.exe");
  const UniqueHandle sameName = start_copy(dir / L"elsewhere\\TOOL.EXE");         // same image name, other folder
  const UniqueHandle capitalExt = start_copy(dir / L"Tools\\helper\\other.EXE");  // extension compared exactly
  const UniqueHandle direct = start_copy(dir / L"Tools\\direct.exe");               // not inside a tool folder
  ASSERT_TRUE(tool && sameName && capitalExt && direct);
  Sleep(500);

  VELScriptEngine::Instance()->SetGlobalString("global_install_path", dir.path());
  CInstallMgr::Instance().KillAllToolProcess();

  EXPECT_EQ(exit_code_after(tool, 10000), kToolKillExitCode);
  EXPECT_EQ(exit_code_after(sameName, 10000), kToolKillExitCode);
  EXPECT_EQ(exit_code_after(capitalExt, 0), (DWORD)STILL_ACTIVE);
  EXPECT_EQ(exit_code_after(direct, 0), (DWORD)STILL_ACTIVE);
  for (const UniqueHandle* h : {&tool, &sameName, &capitalExt, &direct}) {
    TerminateProcess(h->get(), 0);
    WaitForSingleObject(h->get(), 5000);
  }
}
