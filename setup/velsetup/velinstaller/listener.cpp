// listener.cpp - the done message to the listener: checked handle, bounded send, sent once.
#include "listener.h"

#include <atomic>

#include "debugtrace.h"
#include "installmgr.h"
#include "velprocess.h"

// The window RegisterListener-style calls store and VelNotifyListener reads. It may be set and
// read from different threads.
static std::atomic<HWND> g_listener{nullptr};
static std::atomic<bool> g_told{false};

bool VelIsListenerWindow(HWND window) {
  return window != nullptr && window != HWND_BROADCAST && IsWindow(window);
}

void VelSetListener(HWND window) {
  if (!window) return;
  g_listener.store(window);
  // Hooks VelNotifyListener into the process end only on the first call. Later calls just replace
  // the window.
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    VelOnProcessEnd(VelNotifyListener);
  }
}

void VelNotifyListener() {
  const HWND window = g_listener.load();
  // The exchange marks the message as told even when the window check below fails, so a dead
  // listener is never retried.
  if (!window || g_told.exchange(true)) return;
  if (!VelIsListenerWindow(window)) {
    DebugTrace(L"listener %p is no window: done message not sent\r\n", window);
    return;
  }
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(window, WM_INSTALLER_DONE, 0, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL, kListenerTimeoutMs,
                           &answer))
    DebugTrace(L"listener %p did not answer the done message: %d\r\n", window, (int)GetLastError());
}
