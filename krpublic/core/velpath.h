// velpath.h - path helpers on growable strings (no 260-character buffers).
#pragma once
#include <windows.h>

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
// The full path of a module's file (nullptr: the program), any length; empty on failure.
std::wstring VelModulePath(HMODULE module);
// The folder of a module's file with a trailing backslash (nullptr: the program); empty on failure.
std::wstring VelModuleFolder(HMODULE module);
// Whether a file or folder exists at path (long paths included).
bool VelPathExists(const std::wstring& path);
