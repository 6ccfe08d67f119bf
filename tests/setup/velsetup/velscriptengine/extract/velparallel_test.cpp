// velparallel_test.cpp - payloads of several folders, written by the packer's archive writer,
// extracted with folders decoded on several threads: the same files and the same failures as one
// folder after another, threads that end with the extraction, and chunks held within the bound.
#include <gtest/gtest.h>

#include <7zCrc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "processrun.h"
#include "vel7zwriter.h"
#include "velarchive.h"
#include "velextractentries.h"
#include "velmemoryinstream.h"
#include "velparallelchunks.h"
#include "velpayloadscan.h"
#include "peimage.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMiB = size_t(1) << 20;

// Compressible but not trivial: runs of letters with a pseudo-random byte now and then.
std::string pattern(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>(i % 29 == 0 ? (seed >> 16) : 'a' + (i / 64 + seed % 3) % 26);
  }
  return s;
}

std::string pe_image() { return VelTestPeImage(0x400); }

// Four files of 5 MiB, each a folder of its own (twenty chunks, more than a thread's queue), small
// files sharing a folder, a program in a folder of its own.
std::map<std::string, std::string> payload_files() {
  std::map<std::string, std::string> files;
  for (uint32_t i = 0; i < 4; ++i) files["big" + std::to_string(i) + ".dat"] = pattern(5 * kMiB, i + 1);
  for (uint32_t i = 0; i < 5; ++i) files["small/s" + std::to_string(i) + ".txt"] = pattern(3000 + i, 100 + i);
  files["app.exe"] = pe_image();
  return files;
}

const std::vector<uint8_t>& payload_archive() {
  static const std::vector<uint8_t> archive = [] {
    CrcGenerateTable();
    const fs::path root = fs::path(TestBinDir()) / L"parallel_out" / L"src";
    fs::remove_all(root);
    for (const auto& [name, bytes] : payload_files()) {
      const fs::path p = root / fs::u8path(name);
      fs::create_directories(p.parent_path());
      std::ofstream(p, std::ios::binary) << bytes;
    }
    std::vector<VelPackEntry> entries;
    const VelScanResult scan = VelScanPayload(root, &entries);
    EXPECT_TRUE(scan.ok) << scan.message;
    VelPackOptions options;
    options.level = 1;
    options.blockSize = kMiB;
    CVelPackMemorySink sink;
    const VelPackResult r = VelWritePackArchive(entries, options, sink, nullptr);
    EXPECT_TRUE(r.ok) << r.message;
    return sink.bytes;
  }();
  return archive;
}

std::string utf8_of(const VelString& s) { return fs::path(s).u8string(); }

// Keeps what the loop hands over; with a limit, refuses the write that would pass it (a cancel).
class CMemorySink : public IVelExtractSink {
 public:
  explicit CMemorySink(size_t limit = SIZE_MAX) : limit_(limit) {}
  void Refused(const VelString&) override {}
  void PutFolder(VelString&, size_t) override {}
  Begin BeginFile(VelString& path, size_t nameStart) override {
    current_ = utf8_of(path.substr(nameStart));
    std::replace(current_.begin(), current_.end(), '\\', '/');
    open_.clear();
    return Begin::Open;
  }
  bool Append(const Byte* data, size_t size) override {
    if (size > limit_ - total_) return false;
    total_ += size;
    open_.append(reinterpret_cast<const char*>(data), size);
    return true;
  }
  bool FinishFile(const VelArchiveEntry&) override {
    files[current_] = open_;
    return true;
  }
  void AbandonFile() override { abandoned.push_back(current_); }

  std::map<std::string, std::string> files;  // finished ones
  std::vector<std::string> abandoned;

 private:
  size_t limit_;
  size_t total_ = 0;
  std::string current_, open_;
};

struct Outcome {
  int code;
  std::map<std::string, std::string> files;
  std::vector<std::string> abandoned;
};

Outcome extract(const std::vector<uint8_t>& archive, unsigned threads, size_t limit = SIZE_MAX) {
  CVelMemoryInStream stream(archive.data(), static_cast<UInt32>(archive.size()), true);
  CMemorySink sink(limit);
  const int code = VelExtractEntriesOn(stream.Stream(), VEL_TEXT("x"), sink, threads);
  return {code, sink.files, sink.abandoned};
}

struct OpenArchive {
  explicit OpenArchive(const std::vector<uint8_t>& bytes)
      : stream(bytes.data(), static_cast<UInt32>(bytes.size()), true) {
    EXPECT_EQ(SZ_OK, archive.Open(stream.Stream()));
  }
  // Every folder, or those of at least minSize bytes.
  std::vector<UInt32> Folders(UInt64 minSize = 0) const {
    std::vector<UInt32> folders;
    for (UInt32 i = 0; i < archive.Db().db.NumFolders; ++i)
      if (SzAr_GetFolderUnpackSize(&archive.Db().db, i) >= minSize) folders.push_back(i);
    return folders;
  }
  CVelMemoryInStream stream;
  CVelArchive archive;
};

// The archive with one byte flipped in the middle of folder's packed data.
std::vector<uint8_t> damaged(UInt32 folder) {
  std::vector<uint8_t> bytes = payload_archive();
  OpenArchive open(bytes);
  const CSzAr& ar = open.archive.Db().db;
  const UInt32 pack = ar.FoStartPackStreamIndex[folder];
  const UInt64 start = ar.PackPositions[pack], end = ar.PackPositions[pack + 1];
  bytes[static_cast<size_t>(open.archive.Db().dataPos + start + (end - start) / 2)] ^= 0x55;
  return bytes;
}

const unsigned kThreadCounts[] = {0, 1, 2, 3, 4};

}  // namespace

TEST(VelParallelChunks, EveryThreadCountGivesThePayloadsFiles) {
  const std::vector<uint8_t>& archive = payload_archive();
  ASSERT_GE(OpenArchive(archive).archive.Db().db.NumFolders, 6u);
  const auto expected = payload_files();
  for (unsigned threads : kThreadCounts) {
    SCOPED_TRACE(threads);
    const Outcome out = extract(archive, threads);
    EXPECT_EQ(0, out.code);
    EXPECT_TRUE(out.abandoned.empty());
    ASSERT_EQ(expected.size(), out.files.size());
    for (const auto& [name, bytes] : expected) EXPECT_TRUE(out.files.at(name) == bytes) << name;
  }
  EXPECT_EQ(0u, CVelParallelChunks::Running());
}

// The folder in the middle and the last one: the first failure decides, as it does sequentially.
TEST(VelParallelChunks, ADamagedFolderFailsAsItDoesSequentially) {
  const UInt32 count = OpenArchive(payload_archive()).archive.Db().db.NumFolders;
  for (UInt32 folder : {count / 2, count - 1}) {
    SCOPED_TRACE(folder);
    const std::vector<uint8_t> bytes = damaged(folder);
    const Outcome sequential = extract(bytes, 0);
    ASSERT_NE(0, sequential.code);
    for (unsigned threads : kThreadCounts) {
      SCOPED_TRACE(threads);
      const Outcome out = extract(bytes, threads);
      EXPECT_EQ(sequential.code, out.code);
      EXPECT_EQ(sequential.abandoned, out.abandoned);
      EXPECT_TRUE(sequential.files == out.files);
      EXPECT_EQ(0u, CVelParallelChunks::Running());
    }
  }
}

// A write refused midway (the user's cancel, a full disk) ends the extraction with the write
// failure on every thread count, and the threads with it.
TEST(VelParallelChunks, ACancelMidwayStopsEveryThread) {
  for (unsigned threads : kThreadCounts) {
    SCOPED_TRACE(threads);
    const Outcome out = extract(payload_archive(), threads, 4 * kMiB);
    EXPECT_EQ(kVelExtractWriteFailed, out.code);
    EXPECT_EQ(1u, out.abandoned.size());
    EXPECT_EQ(0u, CVelParallelChunks::Running());
  }
  // Stopped after a few chunks, no thread decodes more than its queue beyond them.
  OpenArchive open(payload_archive());
  for (unsigned threads : {2u, 4u}) {
    SCOPED_TRACE(threads);
    CVelParallelChunks source(open.archive.Db(), open.archive.Stream(), open.Folders(), threads);
    for (int i = 0; i < 3; ++i) ASSERT_NE(nullptr, source.Next());
    source.Stop();
    EXPECT_EQ(0u, CVelParallelChunks::Running());
    EXPECT_LE(source.Decoded(), 3 + source.Bound());
    EXPECT_EQ(nullptr, source.Next());
  }
}

// With the caller holding back, every thread fills its queue and waits: the chunks out at once reach
// the bound and never pass it, and the bound stays within 64 MiB. Over the big folders, so that
// every thread has more than its queue to decode.
TEST(VelParallelChunks, ChunksHeldAtOnceStayWithinTheBound) {
  OpenArchive open(payload_archive());
  const std::vector<UInt32> folders = open.Folders(5 * kMiB);
  ASSERT_EQ(4u, folders.size());
  UInt64 total = 0;
  for (UInt32 f : folders) total += SzAr_GetFolderUnpackSize(&open.archive.Db().db, f);
  for (unsigned threads : {2u, 4u}) {
    SCOPED_TRACE(threads);
    CVelParallelChunks source(open.archive.Db(), open.archive.Stream(), folders, threads);
    EXPECT_LE(source.Bound() * (size_t(1) << 18), 64 * kMiB);
    const VelChunk* chunk = source.Next();
    ASSERT_NE(nullptr, chunk);
    UInt64 seen = chunk->size;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (source.Decoded() < source.Bound() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a thread past its share would show now
    EXPECT_EQ(source.Bound(), source.Decoded());
    while ((chunk = source.Next()) != nullptr) {
      EXPECT_EQ(SZ_OK, chunk->code);
      seen += chunk->size;
    }
    EXPECT_EQ(total, seen);
    EXPECT_EQ(source.Bound(), source.PeakHeld());
  }
}
