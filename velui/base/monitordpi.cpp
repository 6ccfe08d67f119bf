// monitordpi.cpp - monitor DPI queries (Shcore looked up at run time) and the DPI steps.
#include "monitordpi.h"

#include "krdllsearch.h"
#include "velhandle.h"

namespace VelUI {

namespace {

// MDT_EFFECTIVE_DPI of GetDpiForMonitor.
const int kEffectiveDpi = 0;

using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

// Returns the LOGPIXELSX of the whole-screen DC, or 96 when there is no DC or the value is not
// positive.
int screen_dpi() {
  const HDC screen = GetDC(nullptr);
  if (!screen) return 96;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

}  // namespace

int GetDpiOfMonitor(HMONITOR monitor) {
  // Shcore is looked up when the function runs, so a system without it, or without
  // GetDpiForMonitor, falls back to the screen DPI.
  const UniqueLibrary shcore(KRLoadSystemLibrary(L"Shcore.dll"));
  if (!shcore) return screen_dpi();
  const auto get = reinterpret_cast<GetDpiForMonitorFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(shcore.get(), "GetDpiForMonitor")));
  if (!get) return screen_dpi();
  UINT x = 0, y = 0;
  // Only the horizontal DPI is used, and a zero value counts as a failure.
  if (FAILED(get(monitor, kEffectiveDpi, &x, &y)) || x == 0) return screen_dpi();
  return static_cast<int>(x);
}

// For example, 80 stays 80, 130 becomes 120 and 250 becomes 192.
int SnapDpi(int dpi) {
  if (dpi < 96) return dpi;
  if (dpi < 120) return 96;
  if (dpi < 144) return 120;
  if (dpi < 168) return 144;
  if (dpi < 192) return 168;
  return 192;
}

int GetMainMonitorDpi() {
  DEVMODEW mode = {};
  mode.dmSize = sizeof mode;
  const int width = GetSystemMetrics(SM_CXSCREEN);
  if (width > 0 && EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) {
    // For example, a real width of 1920 seen as 1280 gives a ratio of 1.5, which returns 144.
    const double x = static_cast<double>(mode.dmPelsWidth) / width;
    if (x > 1 && x < 1.5) return 120;
    if (x >= 1.5 && x < 1.75) return 144;
    if (x >= 1.75 && x < 2) return 168;
    if (x >= 2) return 192;
    // A ratio of 1 or less means the process sees the full width, so the monitor nearest (1,1) is
    // asked for its own DPI instead.
    if (x <= 1) return GetDpiOfMonitor(MonitorFromPoint(POINT{1, 1}, MONITOR_DEFAULTTONEAREST));
  }
  // This is reached only when the width metric or the display settings are unavailable, because
  // the ratio cases above cover every value.
  return 96;
}

}  // namespace VelUI
