// velextract_stream_test.cpp - the order of the extraction loop's sink calls when the writer fails
// mid-file or the block turns out damaged, with the folders decoded ahead on a thread of their own
// and between the writes; the sink is called on the caller's thread only.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "velmemoryinstream.h"
#include "processrun.h"
#include "testfs.h"
#include "velextractentries.h"

namespace {

// Records each call as a line; Append fails once more than failAt bytes of the file failIn went in.
class RecordingSink : public IVelExtractSink {
 public:
  RecordingSink(std::wstring failIn, size_t failAt) : failIn_(std::move(failIn)), failAt_(failAt) {}

  void Refused(const VelString& name) override { Note(L"refused " + name); }
  void PutFolder(VelString& path, size_t nameStart) override { Note(L"folder " + path.substr(nameStart)); }
  Begin BeginFile(VelString& path, size_t nameStart) override {
    name_ = path.substr(nameStart);
    written_ = 0;
    Note(L"begin " + name_);
    return Begin::Open;
  }
  bool Append(const Byte*, size_t size) override {
    CheckThread();
    if (name_ == failIn_ && written_ + size > failAt_) {
      Note(L"fail " + name_);
      return false;
    }
    written_ += size;
    return true;
  }
  bool FinishFile(const VelArchiveEntry&) override {
    Note(L"finish " + name_ + L" " + std::to_wstring(written_));
    return true;
  }
  void AbandonFile() override { Note(L"abandon " + name_); }

  std::vector<std::wstring> events;
  bool otherThread = false;

 private:
  void Note(const std::wstring& event) {
    CheckThread();
    events.push_back(event);
  }
  void CheckThread() {
    if (std::this_thread::get_id() != caller_) otherThread = true;
  }

  std::thread::id caller_ = std::this_thread::get_id();
  std::wstring failIn_;
  size_t failAt_;
  std::wstring name_;
  size_t written_ = 0;
};

std::string fixture(const wchar_t* name) { return ReadTextFile(TestBinDir() + L"extract_fixtures\\" + name); }

int extract(const std::string& payload, IVelExtractSink& sink, bool pipelined) {
  CVelMemoryInStream in(payload.data(), static_cast<UInt32>(payload.size()), true);
  return VelExtractEntries(in.Stream(), L"X:\\dest", sink, pipelined);
}

const wchar_t* const kA = L"finish a_big.bin 1100000";
const wchar_t* const kB = L"finish b_empty.bin 0";

}  // namespace

TEST(ExtractEntries, WriterFailingMidFileStopsThereWithTheWriteCode) {
  const std::string payload = fixture(L"stream_lzma2.payload");
  struct Case {
    const wchar_t* failIn;
    size_t failAt;
    int code;
    std::vector<std::wstring> events;
  } cases[] = {
      // A failed write (a full disk) abandons the partial file, so none stays unrecorded.
      {L"a_big.bin", 500000, kVelExtractWriteFailed, {L"begin a_big.bin", L"fail a_big.bin", L"abandon a_big.bin"}},
      {L"c_big.bin", 700000, kVelExtractWriteFailed,
       {L"begin a_big.bin", kA, L"begin b_empty.bin", kB, L"begin c_big.bin", L"fail c_big.bin",
        L"abandon c_big.bin"}},
      {L"", 0, SZ_OK,
       {L"begin a_big.bin", kA, L"begin b_empty.bin", kB, L"begin c_big.bin", L"finish c_big.bin 1100000"}},
  };
  for (bool pipelined : {true, false}) {
    for (const Case& c : cases) {
      RecordingSink sink(c.failIn, c.failAt);
      EXPECT_EQ(extract(payload, sink, pipelined), c.code) << c.failIn << " pipelined " << pipelined;
      EXPECT_EQ(sink.events, c.events) << c.failIn << " pipelined " << pipelined;
      EXPECT_FALSE(sink.otherThread);
    }
  }
}

TEST(ExtractEntries, DamagedBlockAbandonsTheFileItIsFoundIn) {
  const std::string payload = fixture(L"stream_damaged.payload");
  for (bool pipelined : {true, false}) {
    RecordingSink sink(L"", 0);
    const int code = extract(payload, sink, pipelined);
    // The decoder's data error, or the file's checksum when the damage decodes without one.
    EXPECT_TRUE(code == SZ_ERROR_DATA || code == SZ_ERROR_CRC) << code;
    EXPECT_EQ(sink.events, (std::vector<std::wstring>{L"begin a_big.bin", kA, L"begin b_empty.bin", kB,
                                                      L"begin c_big.bin", L"abandon c_big.bin"}));
    EXPECT_FALSE(sink.otherThread);
  }
}
