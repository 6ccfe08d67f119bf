// tessalystate.h - what the sample product left on the machine as text (registry export, file
// trees, shell places), for comparing a machine before and after an install; its per-user places.
#pragma once
#include <windows.h>

#include <string>

extern const wchar_t kUserUninstallKey[];  // the uninstall entry under HKEY_CURRENT_USER

// Every key and value the product touches, both registry views, in a stable order: the product
// key (HKLM, HKCU), the uninstall entries (HKLM, HKCU), the Run values, the shell extension's
// classes (HKCR, HKCU\Software\Classes) and the service's key.
std::wstring ProductRegistryExport();
// A folder's tree: each folder, each file with its size and a hash of its bytes; "(absent)" when
// there is no such folder.
std::wstring TreeListing(const std::wstring& folder);
// The product's places in the Start menus and on the desktops (all users, this user): other
// programs' entries there are not the product's to change, nor the test's to compare.
std::wstring ShellPlacesListing();

struct MachineState {
  std::wstring registry, shell, folder;
  DWORD service = 0;  // the service's state, 0 when absent
};
// The machine as the product sees it, folder being the install folder (or a drive's root).
MachineState TakeMachineState(const std::wstring& folder);
// Each part compared on its own, so a difference names its part.
void ExpectSameMachine(const MachineState& before, const MachineState& after, const char* what);

// The install transaction's journal of the product: machine scope (ProgramData) or user scope
// (LocalAppData).
std::wstring JournalPath(bool machineScope);
// %LOCALAPPDATA%\Programs\Tessaly.
std::wstring PerUserInstallFolder();
// The programs an install starts and does not wait for (registration, firewall) have ended.
void WaitForInstallHelpers();
// The shell extension's class is registered (by a program the install does not wait for).
bool WaitForShellExtension(HKEY root, const std::wstring& classesKey);
// Clears what a per-user install leaves and the product's journals (the machine's part is
// ClearProductFromMachine's).
void ClearPerUserProduct();
