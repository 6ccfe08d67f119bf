// uninstall.cpp - Uninstall.exe, the product's uninstaller.
// Started from the install folder it copies itself and the two script chunks into a fresh
// working folder under %TEMP%, runs that copy (which removes the product, the install folder
// included) and waits for it, then removes the working folder. The copy runs the chunks.
#include <windows.h>

#include "krdllsearch.h"
#include "debugtrace.h"
#include "krbaselog.h"
#include "velcomscope.h"
#include "veldeletedirectories.h"
#include "velhandle.h"
#include "velpath.h"
#include "velprocess.h"
#include "velscriptengine.h"
#include "uninstoptions.h"
#include "uninstrunner.h"

static std::wstring make_work_folder() {
  const std::wstring temp = VelTempFolder();
  wchar_t name[MAX_PATH] = {};
  if (temp.empty() || !GetTempFileNameW(temp.c_str(), L"TUn", 0, name)) return L"";
  // The name is reserved as a file; it becomes the folder.
  DeleteFileW(name);
  return CreateDirectoryW(name, nullptr) ? std::wstring(name) : std::wstring();
}

static bool copy_into(const std::wstring& from, const std::wstring& folder, const std::wstring& name) {
  return CopyFileW(VelLongPath(from).c_str(), VelLongPath(VelJoinPath(folder, name)).c_str(), FALSE) != 0;
}

static DWORD run_and_wait(const std::wstring& exe, const std::wstring& args) {
  std::wstring cmd = VelQuoteArgument(exe) + args;
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    DebugTraceFailure(L"CreateProcess of the working copy failed!");
    return kUninstallNoWorkCopy;
  }
  const UniqueHandle process(pi.hProcess);
  const UniqueHandle thread(pi.hThread);
  WaitForSingleObject(process.get(), INFINITE);
  DWORD code = kUninstallNoWorkCopy;
  GetExitCodeProcess(process.get(), &code);
  return code;
}

// First stage: the copy the user started, inside the install folder.
static int start_working_copy(const UninstOptions& options) {
  const std::wstring self = VelModulePath(nullptr);
  const std::wstring productFolder = VelParentPath(self);
  const std::wstring work = make_work_folder();
  const std::wstring workExe = VelJoinPath(work, L"Uninstall.exe");
  if (work.empty() || !copy_into(self, work, L"Uninstall.exe") ||
      !copy_into(VelJoinPath(productFolder, kConfigChunkFile), work, kConfigChunkFile) ||
      !copy_into(VelJoinPath(productFolder, kUninstallChunkFile), work, kUninstallChunkFile)) {
    if (!work.empty()) VelDeleteDirectories(work);
    if (!options.silent)
      MessageBoxW(nullptr, L"卸载程序缺少必要的文件，无法继续。", L"卸载", MB_OK | MB_ICONERROR);
    return kUninstallNoScripts;
  }
  const DWORD code = run_and_wait(workExe, options.passOn + L" " + VelQuoteArgument(L"/from:" + productFolder));
  VelDeleteDirectories(work);
  return static_cast<int>(code);
}

static void open_log() {
  const std::wstring temp = VelTempFolder();
  if (!temp.empty()) CKRBaseLog::Instance().InitLogger(temp + L"Uninstall.log");
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  // The working copy runs from a temporary folder: no library may come from there by name.
  KRRestrictDllSearch();
  const UninstOptions options = ParseUninstOptions(GetCommandLineW());
  if (options.from.empty()) return start_working_copy(options);
  open_log();
  CVelScriptEngine::SetUnattended(options.silent);
  const VelComScope com;
  return RunUninstallScripts(VelParentPath(VelModulePath(nullptr)), options.from, options);
}
