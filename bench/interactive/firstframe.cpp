// firstframe.cpp - time from starting a program to its window's first painted frame on the screen:
// the pixel at the window's centre, read from the screen, leaves the colour the desktop had there.
// Usage: firstframe RUNS CLASS COMMAND-LINE   prints each run and the median in milliseconds;
// every run closes the window (WM_CLOSE) and waits for the program's end. Exit code 1: no frame.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "benchutil.h"

static const DWORD kTimeoutMs = 30000;

struct Found {
  DWORD pid;
  const wchar_t* cls;
  HWND window;
};

static BOOL CALLBACK find_window(HWND window, LPARAM data) {
  auto* found = reinterpret_cast<Found*>(data);
  DWORD pid = 0;
  wchar_t cls[128] = {};
  GetWindowThreadProcessId(window, &pid);
  if (pid != found->pid || !GetClassNameW(window, cls, 128) || wcscmp(cls, found->cls) != 0) return TRUE;
  found->window = window;
  return FALSE;
}

static COLORREF screen_pixel(int x, int y) {
  const HDC screen = GetDC(nullptr);
  const COLORREF colour = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  return colour;
}

// Milliseconds from the start to the first frame; negative when none came. Both programs place
// their window in the middle of the work area, so the colour there before the start is the one
// the frame replaces.
static double one_run(const wchar_t* cls, const std::wstring& commandLine) {
  RECT work = {};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const COLORREF desktop = screen_pixel((work.left + work.right) / 2, (work.top + work.bottom) / 2);
  std::wstring cmd = commandLine;
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  const double start = BenchNowMs();
  if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
  CloseHandle(pi.hThread);
  double frame = -1;
  Found found = {pi.dwProcessId, cls, nullptr};
  while (BenchNowMs() - start < kTimeoutMs) {
    if (!found.window) EnumWindows(find_window, reinterpret_cast<LPARAM>(&found));
    // Where the window is now: a program may create it elsewhere and move it before it shows.
    RECT rc = {};
    if (found.window && IsWindowVisible(found.window) && GetWindowRect(found.window, &rc) &&
        screen_pixel((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2) != desktop) {
      frame = BenchNowMs() - start;
      break;
    }
    if (WaitForSingleObject(pi.hProcess, 1) == WAIT_OBJECT_0) break;
  }
  if (found.window) PostMessageW(found.window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hProcess);
  Sleep(300);  // the screen clears before the next run
  return frame;
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 2;
  const int runs = _wtoi(argv[1]);
  const wchar_t* cls = argv[2];
  std::wstring commandLine;
  for (int i = 3; i < argc; ++i) commandLine += (i > 3 ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const double ms = one_run(cls, commandLine);
    if (ms < 0) {
      printf("run %d: no frame\n", i + 1);
      return 1;
    }
    times.push_back(ms);
  }
  printf("median %.1f ms (runs:", BenchMedian(times));
  for (double t : times) printf(" %.0f", t);
  printf(")\n");
  return 0;
}
