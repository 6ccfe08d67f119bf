// krdllsearch.h - library loading that never takes a DLL from the current or download folder.
#pragma once
#include <windows.h>

#include <string>

// Limits the process's default library search to System32. Call early in start-up.
// Returns false where the system lacks the call (Windows 7 without KB2533623).
bool KRRestrictDllSearch();
// Loads a library by its full path; its own dependencies come from its folder and System32.
HMODULE KRLoadLibraryFullPath(const std::wstring& path);
// Loads a library named without a full path ("kernel32", "Shlwapi.dll") from System32 only,
// never from the program's or the current folder, with or without the search flags; its own
// imports come from System32 too.
HMODULE KRLoadSystemLibrary(const std::wstring& name);
// The same for a delay-loaded import's library (its ASCII name from the import table): what the
// program's delay-load helper (krdelayload.cpp, linked into every setup program) loads.
HMODULE KRLoadDelayedLibrary(const char* name);
