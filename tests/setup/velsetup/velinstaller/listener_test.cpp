// listener_test.cpp - which handles may receive the done message.
#include <gtest/gtest.h>
#include <windows.h>

#include "listener.h"

// Wine does not deliver a broadcast to other processes' windows, so the check itself is tested.
TEST(Listener, OnlyLiveWindowsAndNeverTheBroadcastHandle) {
  HWND live = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(live, nullptr);
  HWND gone = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  DestroyWindow(gone);
  struct Case {
    HWND window;
    bool accepted;
    const char* what;
  } cases[] = {
      {live, true, "a live window"},
      {nullptr, false, "no handle"},
      {HWND_BROADCAST, false, "the broadcast handle"},
      {gone, false, "a destroyed window"},
      {reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x7FFFFFF0)), false, "a number that is no window"},
  };
  for (const Case& c : cases) EXPECT_EQ(VelIsListenerWindow(c.window), c.accepted) << c.what;
  DestroyWindow(live);
}
