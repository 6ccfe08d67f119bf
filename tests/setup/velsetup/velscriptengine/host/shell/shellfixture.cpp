// shellfixture.cpp - child-process waits for the shell-function tests.
#include "shellfixture.h"

#include <cstdlib>

#include "processrun.h"
#include "testfs.h"
#include "velhandle.h"

std::wstring ChildPath() { return TestBinDir() + L"velshellchild.exe"; }

// The file is re-read every 50 ms. On timeout the last text read is returned, and that is empty if
// the file never appeared, so the caller's find fails and prints what was there.
std::string WaitForText(const std::wstring& path, const std::string& wanted, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  std::string text;
  for (;;) {
    text = FileExists(path) ? ReadTextFile(path) : std::string();
    if (text.find(wanted) != std::string::npos || GetTickCount() - start > timeoutMs) return text;
    Sleep(50);
  }
}

void EndChildOf(const std::wstring& report) {
  const std::string text = FileExists(report) ? ReadTextFile(report) : std::string();
  const size_t at = text.find("pid ");
  if (at == std::string::npos) return;
  // strtoul reads the decimal digits after "pid " and stops at the newline. For example, "pid
  // 4120\ncmd …" gives 4120.
  const DWORD pid = strtoul(text.c_str() + at + 4, nullptr, 10);
  // A child that has already ended cannot be opened, and nothing is done. The 5 s wait lets the
  // process end before its report is deleted.
  if (UniqueHandle process{OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)}) {
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), 5000);
  }
}
