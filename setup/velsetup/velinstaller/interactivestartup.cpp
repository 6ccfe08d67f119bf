// interactivestartup.cpp - interactive run; the install dialog is not part of this build yet.
#include "interactivestartup.h"

#include "debugtrace.h"

bool RunInteractive(HINSTANCE, int appId) {
  DebugTrace(L"RunInteractive: no install dialog in this build (app id %d)\r\n", appId);
  return false;
}
