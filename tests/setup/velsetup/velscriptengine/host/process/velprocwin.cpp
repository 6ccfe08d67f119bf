// velprocwin.cpp - a windowed test program whose exit code tells which close request reached it first.
// Usage: velprocwin.exe CLASS polite|stubborn
//   polite:   the first SC_CLOSE ends it with 1, a first WM_CLOSE with 2, a first WM_APP+n message
//             with n * 10000 + wParam * 100 + lParam.
//   stubborn: ignores every request; only termination ends it.
#include <windows.h>

#include <cwchar>

static bool g_polite = true;
static int g_exitCode = -1;

static void finish(HWND window, int code) {
  if (!g_polite) return;
  if (g_exitCode < 0) g_exitCode = code;
  DestroyWindow(window);
}

static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
    finish(window, 1);
    return 0;
  }
  if (message == WM_CLOSE) {
    finish(window, 2);
    return 0;
  }
  if (message >= WM_APP && message < WM_APP + 100) {
    finish(window, static_cast<int>((message - WM_APP) * 10000 + wParam * 100 + lParam));
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(g_exitCode);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 100;
  g_polite = wcscmp(argv[2], L"stubborn") != 0;
  WNDCLASSW wc = {};
  wc.lpfnWndProc = window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = argv[1];
  if (!RegisterClassW(&wc)) return 101;
  if (!CreateWindowExW(0, argv[1], L"velprocwin", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                       wc.hInstance, nullptr))
    return 102;
  MSG msg;
  // Safety net: a forgotten copy ends by itself.
  SetTimer(nullptr, 0, 120000, nullptr);
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && !msg.hwnd) return 103;
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
