// krdllsearch.h - library loading that never takes a DLL from the current or download folder.
#pragma once
#include <windows.h>

#include <string>

// Limits the process's default library search to System32. Call early in start-up.
// Returns false where the system lacks the call (Windows 7 without KB2533623).
bool KRRestrictDllSearch();
// Loads a library by its full path; its own dependencies come from its folder and System32.
HMODULE KRLoadLibraryFullPath(const std::wstring& path);
// The full path of a module's file (nullptr: the program), any length; empty on failure.
std::wstring KRModulePath(HMODULE module);
// The folder of a module's file with a trailing backslash (nullptr: the program); empty on failure.
std::wstring KRModuleFolder(HMODULE module);
