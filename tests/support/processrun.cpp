// processrun.cpp - child processes for end-to-end tests, optionally under a minimal debugger.
#include "processrun.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "velhandle.h"
#include "velstring.h"
#include "velpath.h"

// Substring match, so any captured line containing the text counts.
bool ProcessResult::HasTrace(const std::wstring& text) const {
  for (const std::wstring& t : traces)
    if (t.find(text) != std::wstring::npos) return true;
  return false;
}

// Keeps everything up to and including the last backslash.
std::wstring TestBinDir() {
  std::wstring path = VelModulePath(nullptr);
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

// The length counts characters including the terminator, so UTF-16 needs twice the bytes. Returns
// empty when the child's memory cannot be read, and cuts at the first NUL.
static std::wstring read_debug_string(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info) {
  const size_t unit = info.fUnicode ? 2 : 1;
  std::string bytes(info.nDebugStringLength * unit, '\0');
  SIZE_T got = 0;
  if (!ReadProcessMemory(process, info.lpDebugStringData, &bytes[0], bytes.size(), &got)) return {};
  bytes.resize(got);
  if (info.fUnicode) {
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    return text.substr(0, text.find(L'\0'));
  }
  return VelAnsiToWide(bytes.substr(0, bytes.find('\0')));
}

static void debug_loop(const PROCESS_INFORMATION& pi, DWORD timeoutMs, ProcessResult& result) {
  // Tick arithmetic wraps; the unsigned difference cast to LONG turns a passed deadline into a
  // value at or below zero.
  const DWORD deadline = GetTickCount() + timeoutMs;
  for (;;) {
    DEBUG_EVENT ev;
    DWORD left = deadline - GetTickCount();
    if ((LONG)left <= 0 || !WaitForDebugEvent(&ev, left)) {
      result.timedOut = true;
      result.exitCode = STILL_ACTIVE;  // never mistaken for a clean exit
      TerminateProcess(pi.hProcess, 255);
      DebugActiveProcessStop(pi.dwProcessId);
      return;
    }
    DWORD status = DBG_CONTINUE;
    // The debugger must close the file handles these events carry; adopting them here closes each
    // one at the end of its iteration.
    UniqueHandle file;  // an image file handed to the debugger, closed by it
    switch (ev.dwDebugEventCode) {
      case OUTPUT_DEBUG_STRING_EVENT:
        result.traces.push_back(read_debug_string(pi.hProcess, ev.u.DebugString));
        break;
      case EXCEPTION_DEBUG_EVENT:
        // Breakpoints, including the one raised when the debugger attaches, are continued as
        // handled; other exceptions go back to the child for its own handlers.
        if (ev.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
          status = DBG_EXCEPTION_NOT_HANDLED;
        break;
      case CREATE_PROCESS_DEBUG_EVENT:
        file.reset(ev.u.CreateProcessInfo.hFile);
        break;
      case LOAD_DLL_DEBUG_EVENT:
        file.reset(ev.u.LoadDll.hFile);
        break;
      default:
        break;
    }
    // Only the exit of the started process ends the loop.
    const bool exited = ev.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT && ev.dwProcessId == pi.dwProcessId;
    if (exited) result.exitCode = ev.u.ExitProcess.dwExitCode;
    // Continued before returning so the child can finish exiting.
    ContinueDebugEvent(ev.dwProcessId, ev.dwThreadId, status);
    if (exited) return;
  }
}

// CreateProcessW may write into the command-line buffer, hence the copy. The thread handle is
// closed on return and the process handle is left to the caller; nullptr when creation fails.
HANDLE StartProcess(const std::wstring& commandLine, DWORD* pid) {
  std::wstring cmd = commandLine;
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return nullptr;
  const UniqueHandle thread(pi.hThread);
  if (pid) *pid = pi.dwProcessId;
  return pi.hProcess;
}

// Shared by the watch thread and its owner under lock; answered stops a window from being answered
// twice.
struct WindowWatch::State {
  DWORD pid;
  std::atomic<bool> stop{false};
  std::mutex lock;
  std::set<HWND> answered;
  std::vector<std::wstring> seen;
  std::thread thread;
};

namespace {
std::wstring describe_window(HWND window) {
  wchar_t cls[128] = L"", caption[256] = L"";
  GetClassNameW(window, cls, 128);
  GetWindowTextW(window, caption, 256);
  return std::wstring(cls) + L": " + caption;
}

// Window enumeration callbacks are stdcall on i686: named functions, not lambdas.
BOOL CALLBACK find_button(HWND child, LPARAM found) {
  wchar_t cls[32] = L"";
  GetClassNameW(child, cls, 32);
  if (_wcsicmp(cls, L"Button") != 0) return TRUE;
  *reinterpret_cast<int*>(found) = GetDlgCtrlID(child);
  return FALSE;
}

// The first button of a dialog (a message box's default order), or 0.
int first_button(HWND window) {
  int id = 0;
  EnumChildWindows(window, find_button, reinterpret_cast<LPARAM>(&id));
  return id;
}

// Carries the pid and output vector through the LPARAM of EnumWindows.
struct WindowsOf {
  DWORD pid;
  std::vector<HWND>* out;
};

BOOL CALLBACK collect_visible(HWND window, LPARAM param) {
  const WindowsOf& f = *reinterpret_cast<const WindowsOf*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == f.pid && IsWindowVisible(window)) f.out->push_back(window);
  return TRUE;
}

// One pass: collects the process's visible top-level windows, skips any answered before, clicks
// the first button or else posts WM_CLOSE. The lock covers only the bookkeeping, not the posting.
void watch_once(WindowWatch::State& state) {
  std::vector<HWND> windows;
  WindowsOf find = {state.pid, &windows};
  EnumWindows(collect_visible, reinterpret_cast<LPARAM>(&find));
  for (HWND window : windows) {
    {
      std::lock_guard<std::mutex> guard(state.lock);
      if (!state.answered.insert(window).second) continue;
      state.seen.push_back(describe_window(window));
    }
    const int button = first_button(window);
    if (button != 0)
      PostMessageW(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    else
      PostMessageW(window, WM_CLOSE, 0, 0);
  }
}
}  // namespace

// The lambda copies the raw pointer; the state lives until the destructor has joined the thread.
WindowWatch::WindowWatch(DWORD pid) : state_(new State) {
  state_->pid = pid;
  state_->thread = std::thread([s = state_] {
    while (!s->stop.load()) {
      watch_once(*s);
      Sleep(20);
    }
  });
}

// The flag is set and the thread joined before the state is deleted, so the thread never touches
// freed memory; it stops after its current pass and 20 ms sleep.
WindowWatch::~WindowWatch() {
  state_->stop.store(true);
  state_->thread.join();
  delete state_;
}

std::vector<std::wstring> WindowWatch::Seen() {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->seen;
}

// When creation fails the result comes back with started false and exit code 0.
ProcessResult RunProcess(const std::wstring& commandLine, const RunOptions& options) {
  ProcessResult result;
  std::wstring cmd = commandLine;
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  // With traces this process becomes the child's debugger, so this same thread must run
  // debug_loop.
  const DWORD flags = options.captureTraces ? DEBUG_ONLY_THIS_PROCESS : 0;
  if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, flags, nullptr, nullptr, &si, &pi))
    return result;
  const UniqueHandle thread(pi.hThread), process(pi.hProcess);
  result.started = true;
  // The watch runs from process creation until this function returns.
  std::unique_ptr<WindowWatch> watch(options.windows ? new WindowWatch(pi.dwProcessId) : nullptr);
  if (options.captureTraces) {
    debug_loop(pi, options.timeoutMs, result);
    // Gives the process up to 5 s more to finish after the debug loop ends.
    WaitForSingleObject(pi.hProcess, 5000);
  } else if (WaitForSingleObject(pi.hProcess, options.timeoutMs) != WAIT_OBJECT_0) {
    result.timedOut = true;
    result.exitCode = STILL_ACTIVE;
    TerminateProcess(pi.hProcess, 255);
    WaitForSingleObject(pi.hProcess, 5000);
  } else {
    GetExitCodeProcess(pi.hProcess, &result.exitCode);
  }
  // Read before the watch is destroyed at return.
  if (watch) *options.windows = watch->Seen();
  return result;
}

BoxAnswer AnswerMessageBox(const std::wstring& caption, int buttonId, DWORD timeoutMs) {
  BoxAnswer answer;
  const DWORD deadline = GetTickCount() + timeoutMs;
  // Polls every 50 ms for a dialog-class window with that exact caption; found stays false if none
  // appears before the deadline.
  while ((LONG)(deadline - GetTickCount()) > 0) {
    if (HWND box = FindWindowW(L"#32770", caption.c_str())) {
      wchar_t text[4096] = L"";
      GetDlgItemTextW(box, 0xFFFF, text, 4096);
      answer.found = true;
      answer.text = text;
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), 0);
      return answer;
    }
    Sleep(50);
  }
  return answer;
}
