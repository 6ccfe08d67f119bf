// velprocess.h - program starts, quoted command lines, bounded waits, and the process end.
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

// Work that must happen however the program ends itself: a return from main, exit() or
// VelEndProcess. Hooks run once each, in reverse order of registration, and must be safe to run
// twice (exit() may follow an earlier run).
void VelOnProcessEnd(void (*hook)());
// The one way the program ends itself while other threads may run (a script's os.exit on any
// thread, fatal reports): runs the hooks, then ends the process with code at once, with no
// static destructor or library detach code that could race the other threads. The first
// caller's code stands: another thread calling meanwhile waits for the end, a hook calling it
// again ends at once.
[[noreturn]] void VelEndProcess(UINT code);
// Inside a hook: the code the process ends with (0 for a return from main or exit()).
UINT VelProcessEndCode();
// From now on a C++ exception reaching std::terminate, abort() and an unhandled structured
// exception (a crash) end through VelEndProcess with code, instead of abort's 3 or a crash box.
// The hooks then run on a thread of their own for at most kEndHooksBoundMs: the failing thread
// may hold any lock.
void VelEndOnInternalError(UINT code);
constexpr DWORD kEndHooksBoundMs = 15000;
