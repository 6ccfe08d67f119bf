// messagepump.h - Pump: this thread's messages through the toolkit for a while (header-only: only
// the tests that link the toolkit include it).
#pragma once
#include <windows.h>

#include "paintmanager.h"

// Runs this thread's messages (the toolkit's filters first) for about ms milliseconds; a WM_QUIT
// is taken off the queue like any other message.
inline void Pump(DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  do {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (VelUI::CPaintManager::FilterMessage(msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(5);
  } while (static_cast<LONG>(end - GetTickCount()) > 0);
}
