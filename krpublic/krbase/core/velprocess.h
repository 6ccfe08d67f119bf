// velprocess.h - starting programs: system folders, quoted command lines, bounded waits.
#pragma once
#include <windows.h>

#include <string>

#include "velhandle.h"

// "C:\Windows\system32" and "C:\Windows" (the shared Windows folder, also under Terminal Services).
std::wstring VelSystemFolder();
std::wstring VelWindowsFolder();

bool VelHasQuote(const std::wstring& text);
// One argument for a command line, always in double quotes, that CommandLineToArgvW gives back
// unchanged: any text, empty, with quotes or trailing backslashes. The program name in front is read
// up to the next quote without escapes; a file path (no quote, no trailing backslash) is fine there.
std::wstring VelQuoteArgument(const std::wstring& text);

// Starts program (an absolute path) with the whole command line; its process handle when asked for.
bool VelStartProgram(const std::wstring& program, const std::wstring& commandLine, WORD show,
                     UniqueHandle* process = nullptr);
// Waits at most timeoutMs; false with a trace naming what when the process is still running then.
bool VelWaitForProcess(HANDLE process, DWORD timeoutMs, const std::wstring& what);

// Work that must happen however the program ends itself: a return from main, exit() (Lua's
// os.exit) or VelEndProcess. Hooks run once each, in reverse order of registration, and must be
// safe to run twice (exit() may follow an earlier run).
void VelOnProcessEnd(void (*hook)());
// Runs the hooks, then ends the process at once with code (no static destructors): for fatal
// reports and aborts that must not wait for other threads.
[[noreturn]] void VelEndProcess(UINT code);
