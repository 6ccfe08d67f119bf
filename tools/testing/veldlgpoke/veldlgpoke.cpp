// veldlgpoke.cpp - pokes the running install dialog for the screenshot and benchmark scripts.
// Usage: veldlgpoke rect            prints "x y width height" of the dialog (waits up to 30 s)
//        veldlgpoke click X Y       a left click at a skin point (100 % coordinates, scaled)
//        veldlgpoke key VK [...]    key presses (virtual-key codes in decimal)
//        veldlgpoke close           WM_CLOSE to the dialog
// Exit code: 0 done, 1 no dialog, 2 bad usage.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

static const int kSkinWidth = 600;

static HWND find_dialog(DWORD timeoutMs) {
  for (DWORD waited = 0;; waited += 50) {
    const HWND dialog = FindWindowW(L"CDlgInstall", nullptr);
    if (dialog && IsWindowVisible(dialog)) return dialog;
    if (waited >= timeoutMs) return nullptr;
    Sleep(50);
  }
}

static void click(HWND dialog, int x, int y) {
  RECT client = {};
  GetClientRect(dialog, &client);
  const int percent = MulDiv(client.right - client.left, 100, kSkinWidth);
  const LPARAM at = MAKELPARAM(MulDiv(x, percent, 100), MulDiv(y, percent, 100));
  PostMessageW(dialog, WM_MOUSEMOVE, 0, at);
  PostMessageW(dialog, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(dialog, WM_LBUTTONUP, 0, at);
}

static void key(HWND dialog, WPARAM vk) {
  PostMessageW(dialog, WM_KEYDOWN, vk, 1);
  PostMessageW(dialog, WM_KEYUP, vk, 1 | 0xC0000000u);
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const HWND dialog = find_dialog(30000);
  if (!dialog) return 1;
  const wchar_t* command = argv[1];
  if (wcscmp(command, L"rect") == 0) {
    RECT rc = {};
    GetWindowRect(dialog, &rc);
    printf("%ld %ld %ld %ld\n", rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  } else if (wcscmp(command, L"click") == 0 && argc == 4) {
    click(dialog, _wtoi(argv[2]), _wtoi(argv[3]));
  } else if (wcscmp(command, L"key") == 0) {
    for (int i = 2; i < argc; ++i) key(dialog, static_cast<WPARAM>(_wtoi(argv[i])));
  } else if (wcscmp(command, L"close") == 0) {
    PostMessageW(dialog, WM_CLOSE, 0, 0);
  } else {
    return 2;
  }
  return 0;
}
