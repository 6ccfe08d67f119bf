// installmgr.cpp - install events, the tool-process step and the install worker.
#include "installmgr.h"

#include <shlwapi.h>

#include "krbaselog.h"
#include "velhandle.h"
#include "velpath.h"
#include "velprocesstoolhelp.h"
#include "velscriptcontract.h"
#include "velscriptengine.h"
#include "setuptransaction.h"

CInstallMgr& CInstallMgr::Instance() {
  static CInstallMgr instance;
  return instance;
}

void CInstallMgr::FireEvent(const char* name) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  CVelScriptEngine::Instance()->CallScriptFunction(name);
}

void CInstallMgr::BeforeInit() { FireEvent(kVelEventBeforeInit); }

// Everything the events change from here on is journaled, and undone when the run ends before
// the commit.
void CInstallMgr::BeforeInstall() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  BeginInstallTransaction(CVelScriptEngine::Instance());
  FireEvent(kVelEventBeforeInstall);
}

// VELSE_AfterComplete (the launch, the completion view) runs outside the transaction.
void CInstallMgr::BeforeComplete() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  FireEvent(kVelEventBeforeComplete);
  CommitInstallTransaction();
}
void CInstallMgr::AfterComplete() { FireEvent(kVelEventAfterComplete); }

void CInstallMgr::OnInstall() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  KillAllToolProcess();
  CVelScriptEngine::Instance()->CallScriptFunction(kVelEventOnInstall);
}

// Calls visit(entry) for every entry of folder except "." and "..".
template <typename Visit>
static void for_each_entry(const std::wstring& folder, Visit visit) {
  WIN32_FIND_DATAW found;
  UniqueFindHandle find(FindFirstFileW(VelLongPath(VelJoinPath(folder, L"*.*")).c_str(), &found));
  if (!find) return;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") visit(found);
  } while (FindNextFileW(find.get(), &found));
}

// Ends the running programs started from <install>\Tools\<tool>\*.exe: a process counts only when
// its full image path is one of those files, so a program of the same name elsewhere keeps running.
void CInstallMgr::KillAllToolProcess() {
  const std::wstring toolsFolder =
      CVelScriptEngine::Instance()->GetGlobalString(kVelGlobalInstallPath) + L"\\Tools\\";
  LogInfo("strAppPath:{}", toolsFolder);
  std::vector<std::wstring> tools;
  for_each_entry(toolsFolder, [&](const WIN32_FIND_DATAW& tool) {
    if (!(tool.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    const std::wstring toolFolder = toolsFolder + tool.cFileName;
    LogInfo("{}", toolFolder);
    for_each_entry(toolFolder, [&](const WIN32_FIND_DATAW& file) {
      if (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
      if (wcscmp(PathFindExtensionW(file.cFileName), L".exe") != 0) return;
      LogInfo("2:----{}", file.cFileName);
      tools.push_back(VelJoinPath(toolFolder, file.cFileName));
    });
  });
  if (!tools.empty()) KillProcessesByPath(tools);
}

void CInstallMgr::KillProcessesByPath(const std::vector<std::wstring>& paths) {
  VelForEachProcess([&](const PROCESSENTRY32W& entry) {
    for (const std::wstring& path : paths) {
      // The bare name first: only a process that could match has its image path read.
      if (!VelIsImageName(entry.szExeFile, PathFindFileNameW(path.c_str()))) continue;
      const std::optional<std::wstring> image = VelFullImagePath(entry.th32ProcessID);
      if (!image || !VelSamePath(*image, path)) continue;
      VelTerminateProcess(entry.th32ProcessID, kToolKillExitCode);
      break;
    }
    return true;
  });
}

unsigned __stdcall CInstallMgr::InstallWorkerProc(void* dialogWindow) {
  CInstallMgr& mgr = Instance();
  mgr.OnInstall();
  mgr.BeforeComplete();
  mgr.workerEnded_.store(true);
  PostMessageW(static_cast<HWND>(dialogWindow), WM_INSTALL_THREAD_DONE, 0, 0);
  return 0;
}
