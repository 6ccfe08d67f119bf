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

// Starts a program and leaves it running; the handle is closed by the caller.
HANDLE StartProcess(const std::wstring& commandLine, DWORD* pid = nullptr);
