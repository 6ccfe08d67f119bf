// velshellchild.cpp - a program for launch tests: records how it was started, optionally stays a while.
// velshellchild [REPORT [MILLISECONDS [ANYTHING...]]]: writes "pid", the command line and the current
// folder to REPORT (default: %TEMP%\velshellchild_default.txt), sleeps, then appends "done".
#include <windows.h>

#include <cstdlib>
#include <string>
#include "velhandle.h"

static void append(const std::wstring& path, const std::wstring& text) {
  const UniqueFileHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0,
                                          nullptr));
  if (!file) return;
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0, nullptr, nullptr);
  std::string utf8(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &utf8[0], size, nullptr, nullptr);
  DWORD written = 0;
  WriteFile(file.get(), utf8.data(), (DWORD)utf8.size(), &written, nullptr);
}

int wmain(int argc, wchar_t** argv) {
  wchar_t temp[MAX_PATH] = L"", folder[MAX_PATH] = L"";
  GetTempPathW(MAX_PATH, temp);
  GetCurrentDirectoryW(MAX_PATH, folder);
  const std::wstring report = argc > 1 ? argv[1] : std::wstring(temp) + L"velshellchild_default.txt";
  append(report, L"pid " + std::to_wstring(GetCurrentProcessId()) + L"\ncmd " + GetCommandLineW() + L"\ncwd " +
                     folder + L"\n");
  if (argc > 2) Sleep((DWORD)_wtoi(argv[2]));
  append(report, L"done\n");
  return 0;
}
