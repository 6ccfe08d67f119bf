// velshellrun.h - bare program names resolved in the system folders; the explorer-level launch.
#pragma once
#include <windows.h>

#include <string>

#include "velprocess.h"

// A bare program name ("cmd.exe", "cmd") found in the system folder, then in the Windows folder, as an
// absolute path; "" when it is in neither. Text with a folder part (or a URL) comes back unchanged:
// a bare name is never looked up in the current folder, the program's folder or the search path.
std::wstring VelResolveBareProgram(const std::wstring& file);

// Starts file through the shell program explorer.exe, so it runs at the level of the user's shell
// rather than the setup program's. explorer.exe takes one argument: with parameters, the argument is
// a shortcut (in the temporary folder) that carries file, parameters and the file's folder.
bool ProcessLauncherExplorerLevel(const std::wstring& file, const std::wstring& parameters);
