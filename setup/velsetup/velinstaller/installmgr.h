// installmgr.h - fires the five install events under one lock (CInstallMgr).
#pragma once
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

constexpr UINT WM_INSTALL_THREAD_DONE = 11032;
constexpr UINT WM_INSTALLER_DONE = 3014;
constexpr DWORD kToolKillExitCode = 10000;
// The setup program's own exit code when its scripts cannot be loaded (the others: README).
constexpr int kExitScriptsUnreadable = 4;
constexpr int kExitFolderRefused = 9;  // the install folder is refused (the script ends with it)

class CInstallMgr {
 public:
  static CInstallMgr& Instance();
  virtual ~CInstallMgr() = default;

  void BeforeInit();
  void BeforeInstall();
  void OnInstall();
  void BeforeComplete();
  void AfterComplete();

  void KillAllToolProcess();
  static void KillProcessesByName(const std::vector<std::wstring>& names);
  // Thread procedure of the interactive install; the argument is the dialog window.
  static unsigned __stdcall InstallWorkerProc(void* dialogWindow);
  // Whether the worker has run its events (set before it posts WM_INSTALL_THREAD_DONE), so a
  // done message from anyone else is known for what it is.
  bool WorkerEnded() const { return workerEnded_.load(); }

 private:
  CInstallMgr() = default;
  void FireEvent(const char* name);
  std::recursive_mutex lock_;
  std::atomic<bool> workerEnded_{false};
};
