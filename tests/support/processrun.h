// processrun.h - runs programs under test and watches what they show and trace.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

struct ProcessResult {
  bool started = false;
  bool timedOut = false;
  DWORD exitCode = 0;
  std::vector<std::wstring> traces;  // debugger-channel lines, when captured
  bool HasTrace(const std::wstring& text) const;
};

struct RunOptions {
  DWORD timeoutMs = 60000;
  bool captureTraces = false;  // run as the child's debugger to collect its debug strings
  // When set, the child's visible top-level windows are watched while it runs: each is recorded
  // here ("class: caption") and answered with its first button, so a wrong box cannot hold it.
  std::vector<std::wstring>* windows = nullptr;
};

// Folder of the running test program (the build's bin folder), with a trailing backslash.
std::wstring TestBinDir();
ProcessResult RunProcess(const std::wstring& commandLine, const RunOptions& options = {});

// Waits for a top-level window of the given caption, reads its message-box text, presses a button.
struct BoxAnswer {
  bool found = false;
  std::wstring text;
};
BoxAnswer AnswerMessageBox(const std::wstring& caption, int buttonId, DWORD timeoutMs);

// Watches the visible top-level windows of a process (this one too) on a thread of its own until
// destroyed: each is recorded once ("class: caption") and answered with its first button (or
// asked to close), so a box that should not be there cannot hold the test.
class WindowWatch {
 public:
  explicit WindowWatch(DWORD pid);
  ~WindowWatch();
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;
  std::vector<std::wstring> Seen();
  struct State;

 private:
  State* state_;
};

// Starts a program and leaves it running; the handle is closed by the caller.
HANDLE StartProcess(const std::wstring& commandLine, DWORD* pid = nullptr);
