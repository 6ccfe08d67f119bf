// tessalymachine.h - what the sample product leaves on the machine: reading it and clearing it.
#pragma once
#include <windows.h>

#include <optional>
#include <string>

extern const wchar_t kProductKey[];    // SOFTWARE\Tessaly
extern const wchar_t kUninstallKey[];  // ...\Uninstall\Tessaly
extern const wchar_t kRunKey[];        // Software\Microsoft\Windows\CurrentVersion\Run
extern const wchar_t kServiceName[];   // TessalySvc
extern const wchar_t kWindowClass[];   // TessalyWnd
extern const wchar_t kShellExt32Clsid[];
extern const wchar_t kShellExt64Clsid[];

// A registry value as text: strings as they are, DWORDs in decimal, binary data in hex pairs.
// view: 0 for this process's own registry view, KEY_WOW64_64KEY / KEY_WOW64_32KEY for another.
std::optional<std::wstring> RegValueText(HKEY root, const std::wstring& key, const std::wstring& value,
                                         REGSAM view = 0);
// Bytes as upper-case hex pairs.
std::wstring HexText(const BYTE* data, DWORD size);
bool RegKeyExists(HKEY root, const std::wstring& key, REGSAM view = 0);
void SetRegDword(HKEY root, const std::wstring& key, const std::wstring& value, DWORD data);
void SetRegText(HKEY root, const std::wstring& key, const std::wstring& value, const std::wstring& data);

// Service state (SERVICE_RUNNING, ...), 0 when the service does not exist; its command line.
DWORD ServiceState(const wchar_t* name);
std::wstring ServiceCommand(const wchar_t* name);
void DeleteServiceNow(const wchar_t* name);

std::wstring SpecialFolder(int csidl);
// Target path and arguments of a .lnk file; empty target when it cannot be read.
struct ShortcutInfo {
  std::wstring target, arguments;
};
ShortcutInfo ReadShortcut(const std::wstring& path);

// Processes by executable name (without regard to case).
int CountProcesses(const wchar_t* exeName);
void EndProcesses(const wchar_t* exeName);
// Polls a condition every 100 ms until it holds or the time is up.
template <typename F>
bool WaitUntil(F condition, DWORD timeoutMs) {
  for (DWORD waited = 0;; waited += 100) {
    if (condition()) return true;
    if (waited >= timeoutMs) return false;
    Sleep(100);
  }
}

// The current user's personal store holds this certificate file; removes it from there.
bool PersonalStoreHas(const std::wstring& certFile);
void RemoveFromPersonalStore(const std::wstring& certFile);

// Back to a machine without the product: windows and processes ended, service deleted, keys,
// Run value, COM classes, shortcuts and the given install folders removed.
void ClearProductFromMachine(const std::wstring& installFolder = L"");
void RemoveTree(const std::wstring& path);
