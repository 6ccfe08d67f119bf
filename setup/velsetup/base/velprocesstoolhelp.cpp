// velprocesstoolhelp.cpp - process snapshots, polite-then-forced termination, privileges, image paths.
#include "velprocesstoolhelp.h"

#include <psapi.h>
#include <shlwapi.h>

#include <cstdarg>
#include <cwchar>

#include "debugtrace.h"
#include "velfilledtext.h"
#include "velhandle.h"

// The termination messages go to the debugger channel exactly as written, without "xm ".
static void raw_trace(const wchar_t* format, ...) {
  // _vsnwprintf does not terminate a truncated result. Writing at most size minus one into a
  // zeroed buffer keeps the last character as the terminator.
  wchar_t text[kDebugTraceChars] = {};
  va_list args;
  va_start(args, format);
  _vsnwprintf(text, kDebugTraceChars - 1, format, args);
  va_end(args);
  OutputDebugStringW(text);
}

void VelForEachProcess(const std::function<bool(const PROCESSENTRY32W&)>& visit) {
  // When the snapshot cannot be taken, nothing is visited.
  UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return;
  PROCESSENTRY32W entry = {};
  // Process32FirstW requires dwSize set to the structure's size.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    // Id 0 is the idle process's entry and is never visited. A false return from visit ends the
    // walk.
    if (entry.th32ProcessID != 0 && !visit(entry)) return;
  }
}

bool VelIsImageName(const wchar_t* exePath, const std::wstring& name) {
  // Only the part after the last separator is compared. For example, "C:\x\Setup.EXE" matches
  // "setup.exe".
  return lstrcmpiW(PathFindFileNameW(exePath), name.c_str()) == 0;
}

static std::vector<DWORD> find_process_ids(const std::wstring& name, bool firstOnly) {
  std::vector<DWORD> ids;
  VelForEachProcess([&](const PROCESSENTRY32W& entry) {
    if (VelIsImageName(entry.szExeFile, name)) ids.push_back(entry.th32ProcessID);
    // In first-only mode, returning false after the first match ends the snapshot walk.
    return !(firstOnly && !ids.empty());
  });
  return ids;
}

std::vector<DWORD> VelFindProcessIds(const std::wstring& name) { return find_process_ids(name, false); }

DWORD VelFindProcessId(const std::wstring& name) {
  std::vector<DWORD> ids = find_process_ids(name, true);
  return ids.empty() ? kNoProcess : ids.front();
}

static BOOL CALLBACK post_close(HWND window, LPARAM pid) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == static_cast<DWORD>(pid)) {
    // Posted, not sent, so the installer never blocks on a window that has stopped responding.
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    PostMessageW(window, WM_CLOSE, 0, 0);
  }
  // TRUE keeps the enumeration going over every top-level window, since a process may own several.
  return TRUE;
}

void VelPostCloseToWindows(DWORD pid) { EnumWindows(post_close, static_cast<LPARAM>(pid)); }

bool TerminateProcessByPid(DWORD pid) {
  if (pid == 0) {
    OutputDebugStringW(L"Invalid PID (0), returning FALSE\n");
    return false;
  }
  // The polite close comes first, giving the process the chance to end by itself during the first
  // wait.
  VelPostCloseToWindows(pid);
  UniqueHandle process;
  {
    // Only the open needs the privilege; the handle keeps its rights once the privilege is off again.
    VelScopedPrivilege debug(SE_DEBUG_NAME);
    // SYNCHRONIZE allows the waits below, and PROCESS_TERMINATE the forced end.
    process.reset(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION,
                              FALSE, pid));
  }
  if (!process) {
    DWORD err = GetLastError();
    raw_trace(L" Failed to open process with PID: %u, error code: %u\n", pid, err);
    return false;
  }
  // A process that ended within kProcessEndWaitMs (3000 ms) after the close messages counts as
  // ended without being terminated.
  if (WaitForSingleObject(process.get(), kProcessEndWaitMs) == WAIT_OBJECT_0) return true;
  if (!TerminateProcess(process.get(), 0)) {
    DWORD err = GetLastError();
    raw_trace(L"[TerminateProcessByPid] Failed to terminate process with PID: %u, error code: %u\n", pid,
              err);
    return false;
  }
  // TerminateProcess only starts the end, so this second wait decides the result. The worst case
  // is about 6000 ms across both waits.
  return WaitForSingleObject(process.get(), kProcessEndWaitMs) == WAIT_OBJECT_0;
}

bool VelTerminateProcess(DWORD pid, UINT exitCode) {
  // No debug privilege and no wait: it returns once termination has been requested.
  UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
  return process && TerminateProcess(process.get(), exitCode);
}

// The installer's own token, open for adjusting privileges and reading their earlier state.
static UniqueHandle open_own_token() {
  HANDLE token = nullptr;
  // TOKEN_QUERY is needed because AdjustTokenPrivileges reads the earlier state into previous.
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    DebugTraceFailure(L"OpenProcessToken failed!");
    return UniqueHandle();
  }
  return UniqueHandle(token);
}

// Sets one privilege's attributes; previous (optional) receives what was changed.
static bool adjust_privilege(const wchar_t* name, DWORD attributes, TOKEN_PRIVILEGES* previous) {
  UniqueHandle token = open_own_token();
  if (!token) return false;
  TOKEN_PRIVILEGES wanted = {};
  wanted.PrivilegeCount = 1;
  wanted.Privileges[0].Attributes = attributes;
  if (!LookupPrivilegeValueW(nullptr, name, &wanted.Privileges[0].Luid)) {
    DebugTraceFailure(L"LookupPrivilegeValue failed!");
    return false;
  }
  // One TOKEN_PRIVILEGES has room for the one entry that can change. previous receives only
  // privileges actually changed, so its count is 0 when nothing changed.
  DWORD size = previous ? sizeof *previous : 0;
  if (!AdjustTokenPrivileges(token.get(), FALSE, &wanted, size, previous, previous ? &size : nullptr)) {
    DebugTraceFailure(L"AdjustTokenPrivileges failed!");
    return false;
  }
  return true;
}

bool VelEnablePrivilege(const wchar_t* name, bool enable) {
  return adjust_privilege(name, enable ? SE_PRIVILEGE_ENABLED : 0, nullptr);
}

VelScopedPrivilege::VelScopedPrivilege(const wchar_t* name) {
  // A privilege that was already on, or is not held, is reported as unchanged (count 0).
  if (!adjust_privilege(name, SE_PRIVILEGE_ENABLED, &previous_)) previous_.PrivilegeCount = 0;
}

VelScopedPrivilege::~VelScopedPrivilege() {
  // Count 0 means the constructor changed nothing, so there is nothing to put back.
  if (previous_.PrivilegeCount == 0) return;
  UniqueHandle token = open_own_token();
  // Writes back the saved attributes, turning the privilege off again when it was off before.
  if (token) AdjustTokenPrivileges(token.get(), FALSE, &previous_, 0, nullptr, nullptr);
}

struct DosDevice {
  std::wstring device;  // \Device\HarddiskVolume3
  std::wstring drive;   // C:
};

// Device names of the drive letters; nothing when the drive list cannot be read.
static std::optional<std::vector<DosDevice>> dos_device_table() {
  // The first call reports the length needed. A second result above it means the drive list grew
  // between the calls, which is treated as unreadable.
  DWORD need = GetLogicalDriveStringsW(0, nullptr);
  std::wstring drives(need + 1, L'\0');
  DWORD got = need ? GetLogicalDriveStringsW(need + 1, &drives[0]) : 0;
  if (got == 0 || got > need) {
    DebugTraceFailure(L"GetLogicalDriveStrings failed");
    return std::nullopt;
  }
  std::vector<DosDevice> table;
  // The list is "C:\", a null, "D:\", a null and so on, ending in an empty string.
  for (const wchar_t* root = drives.c_str(); *root; root += wcslen(root) + 1) {
    // Takes "C:" from "C:\", the form QueryDosDeviceW expects.
    const std::wstring drive(root, 2);
    wchar_t device[MAX_PATH] = L"";
    // A drive whose device cannot be queried is left out of the table.
    if (QueryDosDeviceW(drive.c_str(), device, MAX_PATH)) table.push_back({device, drive});
  }
  return table;
}

std::optional<std::wstring> VelDevicePathToDosPath(const std::wstring& devicePath) {
  std::optional<std::vector<DosDevice>> table = dos_device_table();
  if (!table) return std::nullopt;
  // The device is the text before the third backslash (the whole path when there is none).
  size_t end = 0;
  // For "\Device\HarddiskVolume3\x\y.exe" the backslashes sit at 0, 7 and 23. end becomes 23,
  // device "\Device\HarddiskVolume3" and rest "\x\y.exe".
  for (int i = 0; i < 3 && end != std::wstring::npos; ++i) end = devicePath.find(L'\\', i ? end + 1 : 0);
  const std::wstring device = devicePath.substr(0, end);
  const std::wstring rest = end == std::wstring::npos ? std::wstring() : devicePath.substr(end);
  const DosDevice* match = nullptr;
  for (const DosDevice& entry : *table)  // when two drives share a device, the last one wins
    if (_wcsicmp(entry.device.c_str(), device.c_str()) == 0) match = &entry;
  if (match) return match->drive + rest;
  // "\Device\Mup\server\share\x" splits at 11 into device "\Device\Mup" and rest
  // "\server\share\x". One more backslash gives "\\server\share\x".
  if (_wcsicmp(device.c_str(), L"\\Device\\Mup") == 0) return L"\\" + rest;
  return L"\\\\?\\GLOBALROOT" + devicePath;
}

std::optional<std::wstring> VelImagePathByPid(DWORD pid) {
  UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return std::nullopt;
  // Room for 32768 characters, the longest path Windows allows.
  std::wstring path(32768, L'\0');
  DWORD got = GetProcessImageFileNameW(process.get(), &path[0], static_cast<DWORD>(path.size()));
  if (got == 0) return std::nullopt;
  // got counts the characters written without the terminator.
  path.resize(got);
  return VelDevicePathToDosPath(path);
}

std::optional<std::wstring> VelFullImagePath(DWORD pid) {
  UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return std::nullopt;
  std::wstring path(32768, L'\0');
  DWORD size = static_cast<DWORD>(path.size());
  // size goes in as the buffer's length and comes back as the characters written without the
  // terminator.
  if (!QueryFullProcessImageNameW(process.get(), 0, &path[0], &size)) return std::nullopt;
  path.resize(size);
  return path;
}

std::wstring VelNormalisedPath(const std::wstring& path) {
  std::wstring plain = path;
  // "\\?\UNC\server\share" becomes "\server\share" from position 7, and the added backslash
  // restores "\\server\share".
  if (plain.compare(0, 8, L"\\\\?\\UNC\\") == 0)
    plain = L"\\" + plain.substr(7);
  else if (plain.compare(0, 4, L"\\\\?\\") == 0)
    plain = plain.substr(4);
  // GetFullPathNameW makes the path absolute and resolves "." and "..". If it fails, the stripped
  // path is kept.
  std::wstring full =
      VelFilledText([&](wchar_t* buffer, DWORD size) { return GetFullPathNameW(plain.c_str(), size, buffer, nullptr); });
  if (full.empty()) full = plain;
  const std::wstring longer =
      VelFilledText([&](wchar_t* buffer, DWORD size) { return GetLongPathNameW(full.c_str(), buffer, size); });
  if (!longer.empty()) full = longer;
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  return full;
}

bool VelSamePath(const std::wstring& a, const std::wstring& b) {
  const std::wstring x = VelNormalisedPath(a);
  const std::wstring y = VelNormalisedPath(b);
  // Ordinal comparison, so the result does not depend on the user's locale.
  return CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(), static_cast<int>(y.size()), TRUE) ==
         CSTR_EQUAL;
}
