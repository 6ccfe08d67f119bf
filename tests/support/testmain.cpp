// testmain.cpp - entry of the test programs. In a 64-bit test run the low 4 GiB of address space
// is taken first, so the code under test only ever sees addresses above it (as on Windows with
// high-entropy address randomisation): a pointer cut to 32 bits anywhere then fails for sure.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#if defined(_WIN64)
static constexpr uintptr_t kFourGiB = uintptr_t(1) << 32;

// Reserves every free range below 4 GiB (at the 64 KiB allocation granularity).
static void reserve_low_address_space() {
  MEMORY_BASIC_INFORMATION info;
  uintptr_t at = 0x10000;
  while (at < kFourGiB && VirtualQuery(reinterpret_cast<void*>(at), &info, sizeof info)) {
    const uintptr_t end = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
    if (info.State == MEM_FREE) {
      const uintptr_t start = (at + 0xFFFF) & ~uintptr_t(0xFFFF);
      const uintptr_t stop = end < kFourGiB ? end : kFourGiB;
      if (start < stop) VirtualAlloc(reinterpret_cast<void*>(start), stop - start, MEM_RESERVE, PAGE_NOACCESS);
    }
    at = end;
  }
}

// The heaps made before main still have room below 4 GiB: fill it (blocks are never freed), so
// the next blocks of every size come from new, high segments.
static void use_up_low_heap() {
  for (size_t size : {16, 48, 128, 512, 2048, 8192, 65536}) {
    for (int i = 0; i < 1 << 20; ++i) {
      void* block = malloc(size);
      if (!block) break;
      if (reinterpret_cast<uintptr_t>(block) >= kFourGiB) {
        free(block);
        break;
      }
    }
  }
}
#endif

int main(int argc, char** argv) {
#if defined(_WIN64)
  reserve_low_address_space();
  use_up_low_heap();
#endif
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
