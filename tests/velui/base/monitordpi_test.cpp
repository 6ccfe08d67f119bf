// monitordpi_test.cpp - the DPI steps and the monitor queries.
#include <gtest/gtest.h>
#include <windows.h>

#include "monitordpi.h"

using namespace VelUI;

TEST(MonitorDpi, SnapDpiTakesTheStepAtOrBelow) {
  const struct {
    int dpi, snapped;
  } cases[] = {{0, 0},     {72, 72},   {95, 95},   {96, 96},   {119, 96},  {120, 120}, {143, 120},
               {144, 144}, {167, 144}, {168, 168}, {191, 168}, {192, 192}, {288, 192}, {-5, -5}};
  for (const auto& c : cases) EXPECT_EQ(SnapDpi(c.dpi), c.snapped) << c.dpi;
}

TEST(MonitorDpi, PrimaryMonitorAnswersAUsableDpi) {
  const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  const int dpi = GetDpiOfMonitor(primary);
  EXPECT_GE(dpi, 72);
  EXPECT_LE(dpi, 480);
  EXPECT_GE(GetMainMonitorDpi(), 72);
}

// Windows the calling thread creates while hooked; none is let through (a box would wait forever
// in a silent run).
static int g_windowsMade = 0;
static LRESULT CALLBACK refuse_windows(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    ++g_windowsMade;
    return 1;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(MonitorDpi, AMonitorThatGivesNoDpiFallsBackWithoutAWindow) {
  const HHOOK hook = SetWindowsHookExW(WH_CBT, refuse_windows, nullptr, GetCurrentThreadId());
  ASSERT_TRUE(hook);
  g_windowsMade = 0;
  for (HMONITOR monitor : {static_cast<HMONITOR>(nullptr), reinterpret_cast<HMONITOR>(static_cast<LONG_PTR>(0x7777))}) {
    const int dpi = GetDpiOfMonitor(monitor);
    EXPECT_GE(dpi, 72);
    EXPECT_LE(dpi, 480);
  }
  UnhookWindowsHookEx(hook);
  EXPECT_EQ(g_windowsMade, 0);
}
