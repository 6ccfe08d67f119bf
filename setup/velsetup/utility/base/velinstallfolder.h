// velinstallfolder.h - the install folder rule applied to this machine: gathers what the rule needs
// from the system (expansion, full path, system folders, drive, what is there) and decides.
#pragma once
#include <windows.h>

#include <string>

#include "velinstallfolderrule.h"

// The verdict for a typed folder. previousInstallMarker names the file an earlier install of the
// product left in its folder: a folder holding it is the product's own, never a parent.
VelInstallFolderVerdict VelCheckInstallFolder(const std::wstring& typed, const std::wstring& baseName,
                                              const std::wstring& previousInstallMarker);

// The facts alone, for a look at what the system said.
VelInstallFolderFacts VelGatherInstallFolderFacts(const std::wstring& typed, const std::wstring& baseName,
                                                  const std::wstring& previousInstallMarker);
