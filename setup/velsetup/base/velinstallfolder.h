// velinstallfolder.h - the install folder rule applied to this machine: gathers what the rule needs
// from the system (expansion, full path, system folders, drive, what is there) and decides.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "velinstallfolderrule.h"

// The verdict for a typed folder. productFiles name files an earlier install of the product left
// at the top of its folder (its install manifest, its main program): a folder holding one is the
// product's own, never a parent. An empty baseName takes the folder as given (no parent step).
VelInstallFolderVerdict VelCheckInstallFolder(const std::wstring& typed, const std::wstring& baseName,
                                              const std::vector<std::wstring>& productFiles);

// Every Program Files folder of this machine: the shell's (both views for a 32-bit process) and the
// 64-bit registry's, which a 32-bit process's shell folders never name.
std::vector<std::wstring> VelProgramFilesFolders();

// The facts alone, for a look at what the system said.
VelInstallFolderFacts VelGatherInstallFolderFacts(const std::wstring& typed, const std::wstring& baseName,
                                                  const std::vector<std::wstring>& productFiles);
