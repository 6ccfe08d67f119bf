// payload7z_fuzz.cpp - the payload path on any bytes: the memory stream (byte exchange, clamped
// seeks), the LZMA SDK's decoder opening and listing the archive, the name check and every entry
// decoded into memory by the product's extraction loop.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "memoryinstream.h"
#include "velentryname.h"
#include "velextractentries.h"

// The decoder allocates what the archive declares; beyond this the allocator says no, as a real
// process does at its own limit, and the extraction must end with the decoder's memory error.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=64"; }

namespace {

// Reads every byte it is given (so the sanitizer checks the decoder's block) and holds the loop
// to its promise: only names that passed the check arrive.
class MemorySink : public IExtractSink {
 public:
  void Refused(const VelString& name) override {
    if (VelIsSafeEntryName(name)) std::abort();
  }
  bool Put(VelString& path, size_t nameStart, const ArchiveEntry& entry, const Byte* data, size_t size) override {
    if (!VelIsSafeEntryName(VelStringView(path).substr(nameStart))) std::abort();
    if (entry.isDir && (data != nullptr || size != 0)) std::abort();
    for (size_t i = 0; i < size; ++i) sum_ += data[i];
    return true;
  }

 private:
  unsigned sum_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A payload resource keeps its first two bytes exchanged ("z7"); a plain archive starts "7z".
  const bool exchanged = size >= 2 && data[0] == 'z' && data[1] == '7';
  MemoryInStream in(data, static_cast<UInt32>(size), exchanged);
  MemorySink sink;
  VelExtractEntries(in.Stream(), VEL_TEXT("C:\\dest"), sink);
  if (in.Position() > size) std::abort();
  return 0;
}
