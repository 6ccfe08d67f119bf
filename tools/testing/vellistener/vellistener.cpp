// vellistener.cpp - starts a setup program silently and reports whether it sent the done message.
// Usage: vellistener SETUP.EXE [extra arguments]   exit code: 0 message arrived, 1 not, 2 bad usage.
#include <windows.h>

#include <cstdio>
#include <string>

#include "velhandle.h"

// Set by listener_proc and read only once the setup process has ended.
static bool g_done = false;

static LRESULT CALLBACK listener_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Message 3014 is the one the setup program sends when it is done.
  if (msg == 3014) {
    g_done = true;
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

static HWND create_listener() {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = listener_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VelListenerWnd";
  RegisterClassW(&wc);
  // HWND_MESSAGE makes an invisible message-only window that can still receive sent messages.
  return CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         wc.hInstance, nullptr);
}

// Pumps messages until the process ends, so the setup program's SendMessage gets answered.
static DWORD wait_pumping(HANDLE process) {
  for (;;) {
    // Wakes when the process ends or when any message arrives for this thread.
    DWORD r = MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) break;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  return code;
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: vellistener SETUP.EXE [arguments]\n");
    return 2;
  }
  HWND listener = create_listener();
  // The setup program gets the silent flag and this window's handle in decimal, then any extra
  // arguments as given.
  std::wstring cmd = L"\"" + std::wstring(argv[1]) + L"\" /InstallSlience true /InstallListenWnd " +
                     std::to_wstring((unsigned long)(ULONG_PTR)listener);
  for (int i = 2; i < argc; ++i) cmd += L" " + std::wstring(argv[i]);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  // CreateProcessW may write into its command-line buffer, so it gets the string's own characters.
  if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    fprintf(stderr, "cannot start %ls (error %lu)\n", argv[1], GetLastError());
    return 2;
  }
  const UniqueHandle thread(pi.hThread);
  const UniqueHandle process(pi.hProcess);
  const DWORD code = wait_pumping(process.get());
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  printf("setup exit code: %lu\n", code);
  printf("message 3014: %s\n", g_done ? "received" : "not received");
  // The result depends only on the message, not on the setup program's exit code.
  return g_done ? 0 : 1;
}
