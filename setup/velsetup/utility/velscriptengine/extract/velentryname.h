// velentryname.h - whether an archive entry name stays inside the folder it is unpacked into.
#pragma once
#include <string_view>

// False for names that could reach outside the destination or a device: empty names, a leading
// separator, ".." (or any component of only dots and spaces), a ":" anywhere (drive letters,
// streams) and device names such as CON, NUL or COM1 in any component. "/" and "\" both separate.
bool VelIsSafeEntryName(std::wstring_view name);
