// monitordpi_test.cpp - the DPI steps and the monitor queries, here and in a program started at
// another DPI.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "dialogdriver.h"
#include "monitordpi.h"
#include "processrun.h"

using namespace VelUI;

TEST(MonitorDpi, SnapDpiTakesTheStepAtOrBelow) {
  const struct {
    int dpi, snapped;
  } cases[] = {{0, 0},     {72, 72},   {95, 95},   {96, 96},   {119, 96},  {120, 120}, {143, 120},
               {144, 144}, {167, 144}, {168, 168}, {191, 168}, {192, 192}, {288, 192}, {-5, -5}};
  for (const auto& c : cases) EXPECT_EQ(SnapDpi(c.dpi), c.snapped) << c.dpi;
}

// The screen DC's LOGPIXELSX: what the display says, asked another way.
static int screen_logpixels() {
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi;
}

static int primary_monitor_dpi() { return GetDpiOfMonitor(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY)); }

TEST(MonitorDpi, PrimaryMonitorAnswersTheScreenDpi) {
  EXPECT_EQ(primary_monitor_dpi(), screen_logpixels());
  EXPECT_EQ(GetMainMonitorDpi(), screen_logpixels());
}

// Run only as the child of the next test: says what this process sees, as debug traces.
TEST(MonitorDpi, DISABLED_ChildReportsItsDpi) {
  OutputDebugStringW((L"monitor dpi " + std::to_wstring(primary_monitor_dpi())).c_str());
  OutputDebugStringW((L"main dpi " + std::to_wstring(GetMainMonitorDpi())).c_str());
  OutputDebugStringW((L"screen dpi " + std::to_wstring(screen_logpixels())).c_str());
}

// This test program's own path: the child is another run of it.
static std::wstring own_program() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

TEST(MonitorDpi, AProgramStartedAt144AnswersIt) {
  ProcessResult r;
  {
    const DisplayDpi display(144);
    RunOptions options;
    options.captureTraces = true;
    r = RunProcess(L"\"" + own_program() + L"\" --gtest_also_run_disabled_tests "
                   L"--gtest_filter=MonitorDpi.DISABLED_ChildReportsItsDpi",
                   options);
  }
  ASSERT_TRUE(r.started);
  ASSERT_EQ(r.exitCode, 0u);
  ASSERT_TRUE(r.HasTrace(L"screen dpi 144")) << "the display did not take the DPI";
  EXPECT_TRUE(r.HasTrace(L"monitor dpi 144"));
  EXPECT_TRUE(r.HasTrace(L"main dpi 144"));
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
