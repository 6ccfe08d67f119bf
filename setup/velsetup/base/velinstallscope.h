// velinstallscope.h - whom an install is for (the machine or the user) and the process's rights.
#pragma once

enum class VelInstallScope { kMachine, kUser };

// The scope the setup settled at start; scripts read it (machine until set).
void VelSetInstallScope(VelInstallScope scope);
VelInstallScope VelCurrentInstallScope();

// The process runs with an administrator's full token (elevated, or UAC off for an administrator).
bool VelProcessIsElevated();
// The user belongs to the administrators, elevated now or not (a split token counts).
bool VelUserIsAdministrator();
