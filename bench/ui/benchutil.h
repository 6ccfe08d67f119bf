// benchutil.h - what the benchmarks share: clocks (wall and processor), median, the cost of new
// memory, a file's bytes. (The toolkit's bitmap to paint into is benchcanvas.h.)
#pragma once
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

inline double BenchNowMs() {
  LARGE_INTEGER f, t;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t);
  return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

inline double BenchMedian(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// This thread's processor time: ticks of 10 ms under Wine, so only sums over many runs mean much.
inline double BenchThreadCpuMs() {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
  const auto ms = [](const FILETIME& f) {
    return static_cast<double>((static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e4;
  };
  return ms(kernel) + ms(user);
}

// Milliseconds to write one byte per page of MB megabytes of fresh memory: the floor for the
// bitmaps a first frame needs on this machine.
inline double BenchFirstTouchMs(double megabytes) {
  const size_t bytes = static_cast<size_t>(megabytes * 1048576.0);
  const double start = BenchNowMs();
  auto* p = static_cast<volatile char*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (!p) return 0;
  for (size_t i = 0; i < bytes; i += 4096) p[i] = 1;
  const double ms = BenchNowMs() - start;
  VirtualFree(const_cast<char*>(p), 0, MEM_RELEASE);
  return ms;
}

inline bool BenchReadFile(const wchar_t* path, std::vector<unsigned char>& bytes) {
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  bytes.resize(GetFileSize(f, nullptr));
  DWORD got = 0;
  const bool ok = ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) && got == bytes.size();
  CloseHandle(f);
  return ok;
}
