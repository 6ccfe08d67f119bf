// appinstance.h - the single-instance guard (a named mutex).
#pragma once
#include <string>

#include "velhandle.h"

constexpr wchar_t kDefaultMutexBase[] = L"Global\\{A043B702-166A-4FB8-9733-E2BC4713F36F}";

struct AppInstance {
  bool anotherRuns = false;
  UniqueHandle existing;  // the other copy's mutex, when it could be opened
};

std::wstring AppInstanceMutexName(const std::wstring& baseName, int appId);
// Creates the guard mutex (kept open until exit) or reports that another copy holds it.
AppInstance CreateAppInstance(const std::wstring& baseName, int appId);
