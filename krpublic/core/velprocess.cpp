// velprocess.cpp - program starts with quoted arguments, bounded waits, system folders, the process end.
#include "velprocess.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>

#include "debugtrace.h"
#include "velfilledtext.h"

std::wstring VelSystemFolder() { return VelFilledText(GetSystemDirectoryW); }
std::wstring VelWindowsFolder() { return VelFilledText(GetSystemWindowsDirectoryW); }

bool VelHasQuote(const std::wstring& text) { return text.find(L'"') != std::wstring::npos; }

std::wstring VelQuoteArgument(const std::wstring& text) {
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : text) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    // Backslashes count only before a quote: doubled there (plus one for the quote), kept elsewhere.
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, L'\\');  // the closing quote follows them
  return out + L"\"";
}

bool VelStartProgram(const std::wstring& program, const std::wstring& commandLine, WORD show,
                     UniqueHandle* process) {
  std::wstring line = commandLine;  // CreateProcessW may write to it
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = show;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    DebugTrace(L"CreateProcess %s failed: %d\r\n", line.c_str(), (int)GetLastError());
    return false;
  }
  const UniqueHandle thread(pi.hThread);
  UniqueHandle owned(pi.hProcess);
  if (process) *process = std::move(owned);
  return true;
}

bool VelWaitForProcess(HANDLE process, DWORD timeoutMs, const std::wstring& what) {
  const DWORD result = WaitForSingleObject(process, timeoutMs);
  if (result == WAIT_OBJECT_0) return true;
  DebugTrace(L"%s still running after %u ms: no longer waiting\r\n", what.c_str(), (unsigned)timeoutMs);
  return false;
}

namespace {
constexpr int kMaxEndHooks = 8;
void (*g_endHooks[kMaxEndHooks])() = {};
std::atomic<int> g_endHookCount{0};
// The thread that is ending the process (0 while none) and the code it ends with.
std::atomic<DWORD> g_endingThread{0};
std::atomic<UINT> g_endCode{0};
std::atomic<UINT> g_internalErrorCode{0};

void run_end_hooks() {
  for (int i = g_endHookCount.load() - 1; i >= 0; --i) g_endHooks[i]();
}

DWORD WINAPI end_hooks_thread(void*) {
  run_end_hooks();
  return 0;
}

// Hooks of a failing thread run elsewhere and are waited for only so long: a lock the failing
// thread holds must not stop the end.
void run_end_hooks_bounded() {
  const UniqueHandle thread(CreateThread(nullptr, 0, end_hooks_thread, nullptr, 0, nullptr));
  if (!thread) {
    run_end_hooks();
    return;
  }
  if (WaitForSingleObject(thread.get(), kEndHooksBoundMs) != WAIT_OBJECT_0)
    DebugTrace(L"process end: the hooks did not finish within %u ms\r\n", (unsigned)kEndHooksBoundMs);
}

// Ends the process now without running anything more: no static destructor and no library's
// detach code, which could race the other threads or wait for a lock one of them held.
[[noreturn]] void terminate_now(UINT code) {
  TerminateProcess(GetCurrentProcess(), code);
  ExitProcess(code);  // not reached: a process ending itself does not return
}

// Whether this thread is the one to end the process; a second thread waits for that end, and
// the ending thread calling again (from a hook) ends at once with the first code.
bool claim_end(UINT code) {
  const DWORD self = GetCurrentThreadId();
  DWORD none = 0;
  if (g_endingThread.compare_exchange_strong(none, self)) {
    g_endCode.store(code);
    return true;
  }
  if (none == self) terminate_now(g_endCode.load());
  for (;;) Sleep(INFINITE);
}

[[noreturn]] void end_process(UINT code, bool bounded) {
  if (claim_end(code)) {
    if (bounded)
      run_end_hooks_bounded();
    else
      run_end_hooks();
  }
  terminate_now(code);
}

[[noreturn]] void end_with_internal_error(const wchar_t* what) {
  DebugTrace(L"internal error: %s\r\n", what);
  end_process(g_internalErrorCode.load(), true);
}

[[noreturn]] void on_terminate() { end_with_internal_error(L"std::terminate (an exception reached the top)"); }

void on_abort_signal(int) { end_with_internal_error(L"abort()"); }

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* info) {
  DebugTrace(L"unhandled exception %#x\r\n",
             info && info->ExceptionRecord ? (unsigned)info->ExceptionRecord->ExceptionCode : 0u);
  end_with_internal_error(L"unhandled exception");
}
}  // namespace

void VelOnProcessEnd(void (*hook)()) {
  const int slot = g_endHookCount.load();
  if (slot >= kMaxEndHooks) {
    DebugTrace(L"VelOnProcessEnd: more than %d hooks\r\n", kMaxEndHooks);
    return;
  }
  g_endHooks[slot] = hook;
  g_endHookCount.store(slot + 1);
  atexit(hook);
}

void VelEndProcess(UINT code) { end_process(code, false); }

UINT VelProcessEndCode() { return g_endingThread.load() != 0 ? g_endCode.load() : 0; }

void VelEndOnInternalError(UINT code) {
  g_internalErrorCode.store(code);
  std::set_terminate(on_terminate);
  signal(SIGABRT, on_abort_signal);
  SetUnhandledExceptionFilter(on_unhandled_exception);
}
