// benchclock.h - the UI benchmarks' clock and median.
#pragma once
#include <windows.h>

#include <algorithm>
#include <vector>

inline double BenchNowMs() {
  LARGE_INTEGER f, t;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t);
  return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

inline double BenchMedian(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // The vector is taken by value, so the caller's order is kept. An even count picks the upper
  // middle: {1,2,3,4} gives index 2, which is 3. Empty input gives 0.
  return v.empty() ? 0 : v[v.size() / 2];
}
