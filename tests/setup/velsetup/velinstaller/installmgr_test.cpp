// installmgr_test.cpp - event firing and the tool-process step.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "installmgr.h"
#include "velhandle.h"
#include "velscriptcontract.h"
#include "velscriptengine.h"
#include "veltransaction.h"
#include "processrun.h"
#include "testfs.h"

// Runs a script chunk in the one engine instance, so its globals stay set for later tests; the
// ASSERT only leaves this helper, not the calling test.
static void run(const std::string& code) {
  ASSERT_TRUE(CVelScriptEngine::Instance()->DoBuffer(code.data(), code.size(), "test"));
}

TEST(InstallMgr, EventsCallTheirScriptFunctionsOnly) {
  // OnInstall is a string and AfterComplete is nil, so the expected "IBC" shows that an event
  // whose global is not a function is skipped without error.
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
  // Each working handler appends its letter: BeforeInit gives I, BeforeInstall gives B,
  // BeforeComplete gives C.
  EXPECT_EQ(CVelScriptEngine::Instance()->GetGlobalString("fired"), L"IBC");
}

// VELSE_BeforeInstall to VELSE_BeforeComplete run inside the install transaction (kept at the end
// of VELSE_BeforeComplete), unless the configuration turns it off.
TEST(InstallMgr, InstallEventsRunInsideTheTransactionUnlessTurnedOff) {
  // With "nil" the setting is absent and the transaction opens; with "false" it stays closed.
  for (const std::string setting : {"nil", "false"}) {
    run("global_product_name_inner = 'VelMgrTxTest' global_install_transaction = " + setting +
        " function VELSE_BeforeInstall() end function VELSE_BeforeComplete() end");
    CInstallMgr& mgr = CInstallMgr::Instance();
    mgr.BeforeInstall();
    EXPECT_EQ(VelTransactionActive(), setting == "nil") << setting;
    mgr.BeforeComplete();
    EXPECT_FALSE(VelTransactionActive()) << setting;
  }
  // Clears both globals so later tests start without this product name or setting.
  run("global_product_name_inner = nil global_install_transaction = nil");
}

TEST(InstallMgr, WorkerFiresInstallEventsThenPostsDone) {
  // Resets fired, so the "IBC" left by the first test does not carry over.
  run("fired = '' function VELSE_OnInstall() fired = fired .. 'O' end "
      "function VELSE_BeforeComplete() fired = fired .. 'C' end");
  MSG msg;
  // Makes sure this thread has a message queue before the worker thread posts to its window.
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // give this thread a queue
  // The message-only window is owned by this thread, so the worker's post lands in this queue and
  // can be read without pumping.
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_TRUE(window);
  const UniqueHandle thread(CreateThread(nullptr, 0, (LPTHREAD_START_ROUTINE)CInstallMgr::InstallWorkerProc,
                                        window, 0, nullptr));
  // The worker has finished, so its done message must already be waiting in the queue.
  ASSERT_EQ(WaitForSingleObject(thread.get(), 30000), WAIT_OBJECT_0);
  ASSERT_TRUE(PeekMessageW(&msg, window, WM_INSTALL_THREAD_DONE, WM_INSTALL_THREAD_DONE, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 0u);
  EXPECT_EQ(msg.lParam, 0);
  // "OC" shows that OnInstall ran before BeforeComplete on the worker thread.
  EXPECT_EQ(CVelScriptEngine::Instance()->GetGlobalString("fired"), L"OC");
  DestroyWindow(window);
}

// Copies the sleeper program to path and starts it from there.
static UniqueHandle start_copy(const std::wstring& path) {
  // FALSE lets the copy overwrite an existing file; a failed copy returns an empty handle, which
  // the ASSERT in the start loop catches.
  if (!CopyFileW((TestBinDir() + L"velsleeper.exe").c_str(), path.c_str(), FALSE)) return UniqueHandle();
  // The path is quoted so that spaces in the scratch folder do not split the command line.
  return UniqueHandle(StartProcess(L"\"" + path + L"\""));
}

static DWORD exit_code_after(const UniqueHandle& process, DWORD waitMs) {
  // The wait result is ignored; with a 0 ms wait, a process that is still running reports
  // STILL_ACTIVE.
  WaitForSingleObject(process.get(), waitMs);
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
  return code;
}

// Only the programs started from <install>\Tools\<tool>\*.exe end: a program of the same name
// elsewhere (the system's notepad, say) keeps running.
TEST(InstallMgr, KillAllToolProcessEndsToolsOneLevelDown) {
  ScratchDir dir(L"tools");
  MakeDirs(dir / L"Tools\\helper");
  MakeDirs(dir / L"Tools\\x");
  MakeDirs(dir / L"elsewhere");
  struct Case {
    const wchar_t* path;
    bool ends;
  } cases[] = {
      {L"Tools\\helper\\tool.exe", true},
      {L"Tools\\x\\notepad.exe", true},
      {L"elsewhere\\notepad.exe", false},   // same image name, other folder
      {L"elsewhere\\TOOL.EXE", false},      // same name in another case, other folder
      {L"Tools\\helper\\other.EXE", false},  // extension compared exactly
      {L"Tools\\direct.exe", false},         // not inside a tool folder
  };
  std::vector<UniqueHandle> processes;
  for (const Case& c : cases) {
    processes.push_back(start_copy(dir / c.path));
    ASSERT_TRUE(processes.back()) << c.path;
  }
  // Gives the sleepers time to start before the kill runs.
  Sleep(500);

  // Points the install path at the scratch folder, so its Tools folder is the one searched.
  CVelScriptEngine::Instance()->SetGlobalString(kVelGlobalInstallPath, dir.path());
  CInstallMgr::Instance().KillAllToolProcess();

  for (size_t i = 0; i < processes.size(); ++i) {
    if (cases[i].ends)
      EXPECT_EQ(exit_code_after(processes[i], 10000), kToolKillExitCode) << cases[i].path;
    else
      EXPECT_EQ(exit_code_after(processes[i], 0), (DWORD)STILL_ACTIVE) << cases[i].path;
  }
  // Ends the survivors so no sleeper copies outlive the test.
  for (const UniqueHandle& h : processes) {
    TerminateProcess(h.get(), 0);
    WaitForSingleObject(h.get(), 5000);
  }
}
