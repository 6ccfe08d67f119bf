// velprocess.cpp - program starts by absolute path with quoted arguments, bounded waits, system folders.
#include "velprocess.h"

#include <atomic>
#include <cstdlib>

#include "debugtrace.h"

template <typename Query>
static std::wstring folder_of(Query query) {
  // The first call asks for the size with room for the terminating zero; for "C:\Windows\system32"
  // that is 20.
  const UINT need = query(nullptr, 0);
  if (need == 0) return std::wstring();
  std::wstring folder(need, L'\0');
  const UINT got = query(&folder[0], need);
  // The second call returns the length without the zero (19 above). A value of need or more means
  // the folder now needs a bigger buffer than the one just made, so the result is empty rather
  // than cut short.
  if (got == 0 || got >= need) return std::wstring();
  folder.resize(got);
  return folder;
}

std::wstring VelSystemFolder() { return folder_of(GetSystemDirectoryW); }
std::wstring VelWindowsFolder() { return folder_of(GetSystemWindowsDirectoryW); }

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
  // Backslashes still pending at the end come just before the closing quote, so they are doubled
  // there.
  out.append(slashes * 2, L'\\');  // the closing quote follows them
  return out + L"\"";
}

bool VelStartProgram(const std::wstring& program, const std::wstring& commandLine, WORD show,
                     UniqueHandle* process) {
  // CreateProcessW needs a writable command line, so the caller's text is copied first.
  std::wstring line = commandLine;  // CreateProcessW may write to it
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = show;
  PROCESS_INFORMATION pi = {};
  // No handles are inherited, there are no creation flags, and the child gets this process's
  // environment and current folder.
  if (!CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    DebugTrace(L"CreateProcess %s failed: %d\r\n", line.c_str(), (int)GetLastError());
    return false;
  }
  // The thread handle is tied to this scope; only the process handle can be handed out, and it
  // also goes out of scope when process is null.
  const UniqueHandle thread(pi.hThread);
  UniqueHandle owned(pi.hProcess);
  if (process) *process = std::move(owned);
  return true;
}

bool VelWaitForProcess(HANDLE process, DWORD timeoutMs, const std::wstring& what) {
  // A timeout and a failed wait both end up in the trace and the false result.
  const DWORD result = WaitForSingleObject(process, timeoutMs);
  if (result == WAIT_OBJECT_0) return true;
  DebugTrace(L"%s still running after %u ms: no longer waiting\r\n", what.c_str(), (unsigned)timeoutMs);
  return false;
}

namespace {
constexpr int kMaxEndHooks = 8;
// Fixed table of hooks. Slots fill from 0 upward, and g_endHookCount tells how many hold a hook.
void (*g_endHooks[kMaxEndHooks])() = {};
std::atomic<int> g_endHookCount{0};

void run_end_hooks() {
  // Newest hook first, the same order atexit uses on a normal end.
  for (int i = g_endHookCount.load() - 1; i >= 0; --i) g_endHooks[i]();
}
}  // namespace

void VelOnProcessEnd(void (*hook)()) {
  const int slot = g_endHookCount.load();
  // A ninth or later hook is only traced: it is neither stored nor passed to atexit.
  if (slot >= kMaxEndHooks) {
    DebugTrace(L"VelOnProcessEnd: more than %d hooks\r\n", kMaxEndHooks);
    return;
  }
  g_endHooks[slot] = hook;
  g_endHookCount.store(slot + 1);
  // The hook is also given to atexit, so a return from main or a call to exit() runs it as well.
  atexit(hook);
}

void VelEndProcess(UINT code) {
  run_end_hooks();
  ExitProcess(code);
}
