// skinzip_fuzz.cpp - the skin archive's zip reader: directory, lookup and entry reads on any bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zipreader.h"

using VelUI::CZipReader;

// Entries inflated per input and their size: enough for every path, small enough to stay fast.
constexpr size_t kMaxEntries = 16;
constexpr uint64_t kMaxEntrySize = 1 << 20;

static void read_entry(const CZipReader& zip, size_t index) {
  const uint64_t declared = zip.Entry(index).uncompressedSize;
  // The skin reader asks this before it allocates; so does the fuzzer.
  if (!zip.SizesPlausible(index) || declared > kMaxEntrySize) return;
  std::vector<unsigned char> whole(static_cast<size_t>(declared));
  zip.ReadEntry(index, whole.data(), whole.size());
  zip.ReadEntry(index, whole.data(), whole.size(), "secret");
  // A buffer shorter than the entry ends the read early.
  unsigned char small[7];
  zip.ReadEntry(index, small, sizeof small);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CZipReader zip;
  if (!zip.Open(data, size)) return 0;
  for (size_t i = 0; i < zip.EntryCount() && i < kMaxEntries; ++i) {
    zip.FindEntry(zip.Entry(i).name, false);
    zip.FindEntry(zip.Entry(i).name, true);
    read_entry(zip, i);
  }
  zip.ReadEntry(zip.EntryCount(), nullptr, 0);
  zip.FindEntry("Layout/Layout.xml", true);
  return 0;
}
