// minlayered.cpp - the benchmark's reference: the least a program does to show a 600 × 460 layered
// window (one premultiplied bitmap filled and put on screen), then waits to be closed.
#include <windows.h>

#include <cstdint>

static const int kWidth = 600;
static const int kHeight = 460;
// The alpha byte is 0xFF, so premultiplying leaves the colour channels unchanged and the same
// value serves as a premultiplied pixel for ULW_ALPHA.
static const uint32_t kColour = 0xFFE8F8F0;  // opaque, unlike the desktop behind it

static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Fills a 32-bit bitmap and hands it to the layered window.
static bool present(HWND window, int x, int y) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = kWidth;
  // A negative height makes the DIB top-down, so row 0 is the top of the window, as
  // UpdateLayeredWindow reads it.
  info.bmiHeader.biHeight = -kHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const HDC screen = GetDC(nullptr);
  const HDC memory = CreateCompatibleDC(screen);
  const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool shown = false;
  if (bitmap && memory) {
    auto* pixels = static_cast<uint32_t*>(bits);
    // Every one of the 600 × 460 = 276000 pixels is written directly through the section's bits
    // pointer; no GDI drawing is involved.
    for (int i = 0; i < kWidth * kHeight; ++i) pixels[i] = kColour;
    const HGDIOBJ old = SelectObject(memory, bitmap);
    POINT at = {x, y}, origin = {0, 0};
    SIZE size = {kWidth, kHeight};
    // A constant alpha of 255 together with AC_SRC_ALPHA means only each pixel's own alpha decides
    // the blending.
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    shown = UpdateLayeredWindow(window, screen, &at, &size, memory, &origin, 0, &blend, ULW_ALPHA) != FALSE;
    // The original object goes back into the memory DC before the bitmap is deleted below, because
    // a bitmap still selected into a DC cannot be deleted.
    SelectObject(memory, old);
  }
  if (bitmap) DeleteObject(bitmap);
  if (memory) DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return shown;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = window_proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = L"VelMinLayered";
  RegisterClassW(&wc);
  RECT work = {};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // The window is centred in the work area, where firstframe samples. For example, a work area of
  // 0,0-1920,1040 gives x = 660 and y = 290.
  const int x = (work.left + work.right - kWidth) / 2, y = (work.top + work.bottom - kHeight) / 2;
  const HWND window = CreateWindowExW(WS_EX_LAYERED, wc.lpszClassName, L"", WS_POPUP, x, y, kWidth, kHeight, nullptr,
                                      nullptr, instance, nullptr);
  // The content is given to the layered window before it is shown, so its first visible frame is
  // already the filled bitmap.
  if (!window || !present(window, x, y)) return 1;
  ShowWindow(window, SW_SHOWNORMAL);
  MSG msg;
  // The loop stops on WM_QUIT (0) and also on an error (-1).
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
