// payload7z_fuzz.cpp - the payload path on any bytes: the memory stream (byte exchange, clamped
// seeks), the LZMA SDK's decoder opening and listing the archive, the name check and every entry
// decoded by the product's own folder decoder and extraction loop, on the caller's thread and again
// on two decoding threads, which must give the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <7zCrc.h>

#include "velentryname.h"
#include "velextractentries.h"
#include "velmemoryinstream.h"

// The decoder allocates what the archive declares (the window up to the dictionary size, the
// probability tables, the PPMd model); beyond 32 MiB the allocator says no here, as a real process does at its own limit,
// and the extraction must end with the decoder's memory error.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=32"; }

namespace {

// Reads every byte it is given (so the sanitizer checks the decoder's chunks) and holds the loop
// to its promises: only names that passed the check arrive, and a file's bytes come only between
// its BeginFile and its end.
class MemorySink : public IVelExtractSink {
 public:
  void Refused(const VelString& name) override {
    if (VelIsSafeEntryName(name)) std::abort();
  }
  void PutFolder(VelString& path, size_t nameStart) override {
    if (open_ || !VelIsSafeEntryName(VelStringView(path).substr(nameStart))) std::abort();
  }
  Begin BeginFile(VelString& path, size_t nameStart) override {
    if (open_ || !VelIsSafeEntryName(VelStringView(path).substr(nameStart))) std::abort();
    open_ = true;
    return Begin::Open;
  }
  bool Append(const Byte* data, size_t size) override {
    if (!open_) std::abort();
    for (size_t i = 0; i < size; ++i) sum_ = sum_ * 31 + data[i];
    bytes_ += size;
    return true;
  }
  bool FinishFile(const VelArchiveEntry& entry) override {
    if (!open_ || entry.isDir) std::abort();
    open_ = false;
    ++finished_;
    return true;
  }
  void AbandonFile() override {
    if (!open_) std::abort();
    open_ = false;
    ++abandoned_;
  }
  bool operator==(const MemorySink& o) const {
    return sum_ == o.sum_ && bytes_ == o.bytes_ && finished_ == o.finished_ && abandoned_ == o.abandoned_;
  }

 private:
  bool open_ = false;
  unsigned sum_ = 0;
  size_t bytes_ = 0;
  unsigned finished_ = 0;
  unsigned abandoned_ = 0;
};

void* fuzz_alloc(ISzAllocPtr, size_t size) { return size ? std::malloc(size) : nullptr; }
void fuzz_free(ISzAllocPtr, void* address) { std::free(address); }
const ISzAlloc kFuzzAlloc = {fuzz_alloc, fuzz_free};

// A few hundred bytes of LZMA can declare and fill a folder of megabytes: decoding it is work, not
// a fault (a payload's sizes are its own). Inputs with a folder above this are left out so each
// input takes milliseconds; the header is read once more for that.
constexpr UInt64 kFuzzFolderLimit = 1 << 20;

bool folders_small(const uint8_t* data, size_t size, bool exchanged) {
  CVelMemoryInStream in(data, static_cast<UInt32>(size), exchanged);
  CLookToRead2 look = {};
  LookToRead2_CreateVTable(&look, False);
  std::vector<Byte> buffer(1 << 14);
  look.buf = buffer.data();
  look.bufSize = buffer.size();
  look.realStream = in.Stream();
  LookToRead2_INIT(&look);
  CSzArEx db;
  SzArEx_Init(&db);
  bool small = true;
  if (SzArEx_Open(&db, &look.vt, &kFuzzAlloc, &kFuzzAlloc) == SZ_OK)
    for (UInt32 i = 0; i < db.db.NumFolders; ++i)
      if (SzAr_GetFolderUnpackSize(&db.db, i) > kFuzzFolderLimit) small = false;
  SzArEx_Free(&db, &kFuzzAlloc);
  return small;
}

uint64_t le64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The start header's checksums made to match, so mutations of the headers get past the first
// check and into the parser. Only when the signature's minor version byte is even (the seeds'
// 4): with an odd one the checks see the bytes as they are.
std::vector<uint8_t> with_matching_checksums(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  if (size < 32 || (bytes[7] & 1) != 0) return bytes;
  const uint64_t offset = le64(&bytes[12]), length = le64(&bytes[20]);
  if (offset <= size - 32 && length <= size - 32 - offset)
    put_le32(&bytes[28], CrcCalc(&bytes[32 + offset], static_cast<size_t>(length)));
  put_le32(&bytes[8], CrcCalc(&bytes[12], 20));
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CrcGenerateTable();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  const std::vector<uint8_t> bytes = with_matching_checksums(input, size);
  const uint8_t* data = bytes.data();
  // A payload resource keeps its first two bytes exchanged ("z7"); a plain archive starts "7z".
  const bool exchanged = size >= 2 && data[0] == 'z' && data[1] == '7';
  if (!folders_small(data, size, exchanged)) return 0;
  CVelMemoryInStream in(data, static_cast<UInt32>(size), exchanged);
  MemorySink sink;
  const int code = VelExtractEntriesOn(in.Stream(), VEL_TEXT("C:\\dest"), sink, 0);
  if (in.Position() > size) std::abort();
  // Folders decoded on two threads at once must come out as they do one after another.
  CVelMemoryInStream again(data, static_cast<UInt32>(size), exchanged);
  MemorySink parallel;
  if (VelExtractEntriesOn(again.Stream(), VEL_TEXT("C:\\dest"), parallel, 2) != code || !(parallel == sink))
    std::abort();
  return 0;
}
