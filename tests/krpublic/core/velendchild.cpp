// velendchild.cpp - helper program of the process-end tests: ends itself the way its first
// argument names, with a hook that appends "hook" to the file named second.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

#include "velprocess.h"

namespace {

std::wstring g_hookFile;

void append_hook_line() {
  if (FILE* f = _wfopen(g_hookFile.c_str(), L"ab")) {
    fputs("hook\n", f);
    fclose(f);
  }
}

[[noreturn]] void crash() {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
  std::abort();
}

void throw_from_thread() {
  std::thread([] { throw std::runtime_error("nobody catches this"); }).join();
}

// While the end runs, another thread ends too: it waits, the first code stands.
void end_from_another_thread() {
  std::thread([] { VelEndProcess(6); }).detach();
  Sleep(200);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring how = argv[1];
  g_hookFile = argv[2];
  VelEndOnInternalError(8);
  // Hooks run in reverse order: these after the one that records.
  if (how == L"hook-ends-again") VelOnProcessEnd([] { VelEndProcess(9); });
  if (how == L"hook-hangs") VelOnProcessEnd([] { Sleep(INFINITE); });
  if (how == L"end-twice") VelOnProcessEnd(end_from_another_thread);
  VelOnProcessEnd(append_hook_line);
  if (how == L"terminate") std::terminate();
  if (how == L"throw") throw_from_thread();
  if (how == L"abort") std::abort();
  if (how == L"crash" || how == L"hook-hangs") crash();
  if (how == L"end" || how == L"hook-ends-again" || how == L"end-twice") VelEndProcess(5);
  if (how == L"return") return 4;
  return 3;
}
