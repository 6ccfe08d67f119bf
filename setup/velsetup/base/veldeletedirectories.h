// veldeletedirectories.h - recursive deletion of a folder or of the files matching a pattern.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

// Called with the full path of a file that resisted deletion and GetLastError().
using VelDeleteFailure = std::function<void(const std::wstring& path, DWORD error)>;

// Deletes path (a folder with everything in it, or the files matching a wildcard pattern).
// Links (junctions, folder links) are removed, never followed; read-only files are deleted; a
// process standing in the folder steps out to its parent. Failures are not reported.
void VelDeleteDirectories(const std::wstring& path);
// The same, telling onFailure (may be empty) about each file that could not be deleted.
void VelDeleteDirectoriesEx(const std::wstring& path, const VelDeleteFailure& onFailure);
