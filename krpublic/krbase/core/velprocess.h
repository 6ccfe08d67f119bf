// velprocess.h - starting programs: system folders, quoted command lines, bounded waits.
#pragma once
#include <windows.h>

#include <string>

#include "velhandle.h"

// "C:\Windows\system32" and "C:\Windows" (the shared Windows folder, also under Terminal Services).
std::wstring VelSystemFolder();
std::wstring VelWindowsFolder();

bool VelHasQuote(const std::wstring& text);
// One argument for a command line, in double quotes (backslashes before the closing quote doubled).
// Callers refuse text containing a double quote first.
std::wstring VelQuoteArgument(const std::wstring& text);

// Starts program (an absolute path) with the whole command line; its process handle when asked for.
bool VelStartProgram(const std::wstring& program, const std::wstring& commandLine, WORD show,
                     UniqueHandle* process = nullptr);
// Waits at most timeoutMs; false with a trace naming what when the process is still running then.
bool VelWaitForProcess(HANDLE process, DWORD timeoutMs, const std::wstring& what);
