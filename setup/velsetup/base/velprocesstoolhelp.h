// velprocesstoolhelp.h - finding and ending processes, image paths and the installer's privileges.
#pragma once
#include <windows.h>
#include <tlhelp32.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The id the lookups give when no process matches.
constexpr DWORD kNoProcess = static_cast<DWORD>(-1);
// How long TerminateProcessByPid waits for the process after each step.
constexpr DWORD kProcessEndWaitMs = 3000;

// Visits the processes of a new snapshot (id 0 skipped) until visit returns false.
void VelForEachProcess(const std::function<bool(const PROCESSENTRY32W&)>& visit);
// Whether the executable file name of exePath (folder ignored) is name, without regard to case.
bool VelIsImageName(const wchar_t* exePath, const std::wstring& name);
// Ids of the running processes with that executable name, in snapshot order.
std::vector<DWORD> VelFindProcessIds(const std::wstring& name);
// The first of them, or kNoProcess.
DWORD VelFindProcessId(const std::wstring& name);

// Posts WM_SYSCOMMAND/SC_CLOSE and then WM_CLOSE to every top-level window of the process.
void VelPostCloseToWindows(DWORD pid);
// Asks the process's windows to close, waits for it, then terminates it (exit code 0) and
// waits again; true when the process has ended.
bool TerminateProcessByPid(DWORD pid);
// Opens the process for termination only and ends it with exitCode; true when TerminateProcess succeeded.
bool VelTerminateProcess(DWORD pid, UINT exitCode);

// Switches a privilege of the installer's own token on or off; failures are traced. Success
// means the change was accepted, even when the account does not hold the privilege.
bool VelEnablePrivilege(const wchar_t* name, bool enable);

// Enables a privilege for its lifetime and then puts back the state it had before.
class VelScopedPrivilege {
 public:
  explicit VelScopedPrivilege(const wchar_t* name);
  ~VelScopedPrivilege();
  VelScopedPrivilege(const VelScopedPrivilege&) = delete;
  VelScopedPrivilege& operator=(const VelScopedPrivilege&) = delete;

 private:
  TOKEN_PRIVILEGES previous_ = {};  // PrivilegeCount 0: nothing was changed
};

// "\Device\HarddiskVolume3\x\y.exe" -> "C:\x\y.exe" through the drives' DOS device names;
// "\Device\Mup\server\share\x" -> "\\server\share\x"; other devices keep the form
// "\\?\GLOBALROOT\Device\...", which file functions still accept. Nothing when the drive
// list cannot be read.
std::optional<std::wstring> VelDevicePathToDosPath(const std::wstring& devicePath);
// The executable path of a running process with a drive letter; nothing when it cannot be read.
std::optional<std::wstring> VelImagePathByPid(DWORD pid);
// The same through QueryFullProcessImageNameW (the Win32 form Windows keeps for the image).
std::optional<std::wstring> VelFullImagePath(DWORD pid);

// A path in one form for comparing: absolute, without a "\\?\" prefix, short (8.3) names of
// existing parts made long, no trailing separator.
std::wstring VelNormalisedPath(const std::wstring& path);
// Whether two paths name the same place, compared in their normalised forms without regard to case.
bool VelSamePath(const std::wstring& a, const std::wstring& b);
