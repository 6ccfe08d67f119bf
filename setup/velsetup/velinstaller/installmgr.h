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
// The setup program's own exit codes (the scripts' codes: README).
// Its scripts cannot be loaded.
constexpr int kExitScriptsUnreadable = 4;
// An internal error: a C++ exception, abort() or a crash reached the top.
constexpr int kExitInternalError = 8;
constexpr int kExitFolderRefused = 9;  // the install folder is refused (the script ends with it)
// The install dialog cannot be shown: its skin is missing or its layout cannot be built.
constexpr int kExitNoDialog = 10;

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
  // Ends the processes whose image is one of these files (full paths, compared normalised).
  static void KillProcessesByPath(const std::vector<std::wstring>& paths);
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
