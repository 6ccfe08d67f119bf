// tessalymain.cpp - the sample product's main window: shows its command line, ends on WM_CLOSE.
#include <windows.h>

static const wchar_t kClassName[] = L"TessalyWnd";
static const int kTextId = 100;

static LRESULT CALLBACK main_wnd_proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      // The static child shows the whole command line as GetCommandLineW returns it, program path
      // included; a child window takes its control id through the HMENU argument, hence the casts
      // of kTextId.
      CreateWindowExW(0, L"STATIC", GetCommandLineW(), WS_CHILD | WS_VISIBLE | SS_LEFT, 12, 12, 560, 120,
                      wnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTextId)), nullptr, nullptr);
      return 0;
    // WM_CLOSE only destroys the window; the WM_DESTROY that follows posts quit code 0, which
    // makes GetMessageW return 0 and ends the loop in wWinMain.
    case WM_CLOSE:
      DestroyWindow(wnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(wnd, msg, wp, lp);
  }
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = main_wnd_proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kClassName;
  // Without a registered class no window can be made, so the program ends with 1, as it does when
  // CreateWindowExW fails.
  if (!RegisterClassExW(&wc)) return 1;
  HWND wnd = CreateWindowExW(0, kClassName, L"Tessaly", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                             600, 180, nullptr, nullptr, instance, nullptr);
  if (!wnd) return 1;
  ShowWindow(wnd, show);
  MSG msg;
  // "> 0" ends the loop on WM_QUIT (0) and also on a GetMessageW error (-1), which would otherwise
  // spin forever.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
