// velentryname.h - whether an archive entry name stays inside the folder it is unpacked into.
// Pure code (no Win32).
#pragma once
#include "velchar.h"

// False for names that could reach outside the destination or a device: empty names, a leading
// separator, ".." (or any component of only dots and spaces), a ":" anywhere (drive letters,
// streams) and device names such as CON, NUL or COM1 in any component. "/" and "\" both separate.
// Also false for names the install manifest would refuse, so that every file extraction writes is
// one the uninstall can remove: a component ending in a dot or space (Windows trims it, so the file
// made and the name reported differ), control characters and * ? " < > |.
bool VelIsSafeEntryName(VelStringView name);
