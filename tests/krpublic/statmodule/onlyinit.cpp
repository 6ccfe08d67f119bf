// onlyinit.cpp - a statistics library with stat_init as its only export.
#include <windows.h>

#include "debugtrace.h"

extern "C" bool WINAPI stat_init() {
  DebugTrace(L"onlyinit stat_init\r\n");
  return true;
}
