// velshellrun.h - starting programs: system programs by absolute path, quoted command lines, bounded waits.
#pragma once
#include <windows.h>

#include <string>

#include "velhandle.h"

// "C:\Windows\system32" and "C:\Windows" (the shared Windows folder, also under Terminal Services).
std::wstring VelSystemFolder();
std::wstring VelWindowsFolder();
// A bare program name ("cmd.exe", "cmd") found in the system folder, then in the Windows folder, as an
// absolute path; "" when it is in neither. Text with a folder part (or a URL) comes back unchanged:
// a bare name is never looked up in the current folder, the program's folder or the search path.
std::wstring VelResolveBareProgram(const std::wstring& file);

bool VelHasQuote(const std::wstring& text);
// One argument for a command line, in double quotes (backslashes before the closing quote doubled).
// Callers refuse text containing a double quote first.
std::wstring VelQuoteArgument(const std::wstring& text);

// Starts program (an absolute path) with the whole command line; its process handle when asked for.
bool VelStartProgram(const std::wstring& program, const std::wstring& commandLine, WORD show,
                     UniqueHandle* process = nullptr);
// Waits at most timeoutMs; false with a trace naming what when the process is still running then.
bool VelWaitForProcess(HANDLE process, DWORD timeoutMs, const std::wstring& what);

// Starts file through the shell program explorer.exe, so it runs at the level of the user's shell
// rather than the setup program's. explorer.exe takes one argument: with parameters, the argument is
// a shortcut (in the temporary folder) that carries file, parameters and the file's folder.
bool ProcessLauncherExplorerLevel(const std::wstring& file, const std::wstring& parameters);
