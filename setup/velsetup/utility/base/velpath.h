// velpath.h - path helpers on growable strings (no 260-character buffers).
#pragma once
#include <string>

// Joins folder and name with exactly one backslash between them.
std::wstring VelJoinPath(const std::wstring& folder, const std::wstring& name);
// The form to hand to file APIs: absolute paths too long for the classic limit get the "\\?\" prefix.
std::wstring VelLongPath(const std::wstring& path);
// Folder part of a path ("C:\a\b.txt" -> "C:\a"); empty when there is none.
std::wstring VelParentPath(const std::wstring& path);
// The process's current directory, any length.
std::wstring VelCurrentDirectory();
// The temporary folder with a trailing backslash, any length; empty on failure.
std::wstring VelTempFolder();
// The full path of a module (nullptr: the program), any length.
std::wstring VelModulePath(void* module);
