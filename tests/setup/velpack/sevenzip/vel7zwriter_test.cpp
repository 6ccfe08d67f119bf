// vel7zwriter_test.cpp - payload shapes packed by the archive writer and read back by the setup's
// own extractor; the scan's refusals. Leaves each case's tree and archive for check_7zz.py.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "processrun.h"
#include "unixshell.h"
#include "vel7zwriter.h"
#include "velarchive.h"
#include "velextractentries.h"
#include "velmemoryinstream.h"
#include "velpayloadscan.h"
#include "peimage.h"

namespace fs = std::filesystem;

namespace {

struct FileSpec {
  const char* name;  // UTF-8; a trailing '/' makes a folder
  std::string bytes;
};

// A linear congruential step feeds every 7th byte; the other bytes cycle through 13 letters. The
// same size and seed always give the same bytes.
std::string pattern(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>(i % 7 == 0 ? (seed >> 16) : 'a' + i % 13);
  }
  return s;
}

// Program bytes, so the scan and writer treat these files as programs rather than text.
std::string pe_image() { return VelTestPeImage(0x200); }

struct Shape {
  const char* label;
  std::vector<FileSpec> files;
  // blockSize goes straight into VelPackOptions; minFolders is the least folder count the archive
  // must show.
  uint64_t blockSize;
  uint32_t minFolders;
};

std::vector<Shape> shapes() {
  std::vector<FileSpec> many;
  // Static because FileSpec keeps only a const char*, and the names must outlive this call.
  static std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("many/f" + std::to_string(i) + (i % 3 ? ".txt" : ".dat"));
  for (int i = 0; i < 40; ++i) many.push_back({names[i].c_str(), pattern(300 + i, i)});
  // many_small has 40 files of 300 to 339 bytes, 12780 bytes in all; at a block size of 2000 that
  // is more than 6 blocks, hence at least 6 folders.
  return {
      {"empty_folder", {{"empty/", ""}}, 0, 0},
      {"empty_file", {{"zero.txt", ""}, {"one.txt", "1"}}, 0, 1},
      {"nested", {{"a/b/c/deep.txt", "deep"}, {"a/side.ini", "[x]\n"}, {"a/b/empty/", ""}}, 0, 1},
      {"non_ascii", {{"Gr\xC3\xBC\xC3\x9F" "e/\xE6\x97\xA5\xE6\x9C\xAC.txt", "jp"}, {"\xF0\x9F\x98\x80.txt", "smile"}}, 0, 1},
      {"pe_beside_text", {{"app.exe", pe_image()}, {"tool.bin", pe_image()}, {"readme.txt", pattern(1000, 3)}}, 0, 2},
      {"bigger_than_block", {{"big.dat", pattern(20000, 7)}, {"small1.txt", "s1"}, {"small2.txt", "s2"}}, 4096, 2},
      {"many_small", many, 2000, 6},
  };
}

fs::path out_dir() { return fs::path(TestBinDir()) / L"sevenzip_out"; }

void make_tree(const fs::path& root, const std::vector<FileSpec>& files) {
  fs::remove_all(root);
  fs::create_directories(root);
  for (const auto& f : files) {
    const fs::path p = root / fs::u8path(f.name);
    // A trailing '/' marks a folder, which is created empty and gets no content.
    if (std::string(f.name).back() == '/') {
      fs::create_directories(p);
      continue;
    }
    fs::create_directories(p.parent_path());
    // The temporary stream writes and closes by the end of the statement.
    std::ofstream(p, std::ios::binary) << f.bytes;
  }
}

std::string utf8_of(const VelString& s) { return fs::path(s).u8string(); }

struct ReadBack {
  std::string bytes;
  bool directory = false;
  uint64_t mtime = 0;
  uint32_t attributes = 0;
};

// Collects what the extractor hands over.
class CMemorySink : public IVelExtractSink {
 public:
  std::map<std::string, std::string> files;
  void Refused(const VelString&) override { refused = true; }
  void PutFolder(VelString&, size_t) override {}
  // The path arrives with the destination prefix; keeping only the part from nameStart gives the
  // archive's own name. Open asks the extractor for the content.
  Begin BeginFile(VelString& path, size_t nameStart) override {
    current_ = utf8_of(path.substr(nameStart));
    // Clearing the entry lets a file of zero bytes appear as an empty string rather than not at
    // all.
    files[current_].clear();
    return Begin::Open;
  }
  bool Append(const Byte* data, size_t size) override {
    files[current_].append(reinterpret_cast<const char*>(data), size);
    return true;
  }
  bool FinishFile(const VelArchiveEntry&) override { return true; }
  void AbandonFile() override { abandoned = true; }
  bool refused = false, abandoned = false;

 private:
  std::string current_;
};

// Reads the archive twice. CVelArchive supplies names, folder count, times and attributes, and
// VelExtractEntries delivers the contents to the sink. Both are merged by name into one map.
std::map<std::string, ReadBack> read_back(const std::vector<uint8_t>& archive, uint32_t* folders) {
  std::map<std::string, ReadBack> out;
  CVelMemoryInStream stream(archive.data(), static_cast<UInt32>(archive.size()), true);
  CVelArchive ar;
  EXPECT_EQ(SZ_OK, ar.Open(stream.Stream()));
  *folders = ar.Db().db.NumFolders;
  for (UInt32 i = 0; i < ar.Count(); ++i) {
    VelString name;
    ar.ReadName(i, name, 0);
    const VelArchiveEntry e = ar.Entry(i);
    ReadBack& r = out[utf8_of(name)];
    r.directory = e.isDir;
    EXPECT_TRUE(e.hasTime && e.hasAttrib);
    r.mtime = uint64_t(e.mtimeHigh) << 32 | e.mtimeLow;
    r.attributes = e.attrib;
  }
  CVelMemoryInStream again(archive.data(), static_cast<UInt32>(archive.size()), true);
  CMemorySink sink;
  // "x" is only the prefix passed on to the sink, which keeps everything in memory; 0 is success.
  EXPECT_EQ(0, VelExtractEntries(again.Stream(), VEL_TEXT("x"), sink, false));
  EXPECT_FALSE(sink.refused || sink.abandoned);
  // Only files reach the sink, so directories keep empty bytes.
  for (auto& [name, bytes] : sink.files) out[name].bytes = bytes;
  return out;
}

std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(Vel7zWriter, PayloadShapesReadBackByTheSetupsExtractor) {
  for (const Shape& shape : shapes()) {
    SCOPED_TRACE(shape.label);
    const fs::path root = out_dir() / shape.label;
    make_tree(root / "src", shape.files);
    std::vector<VelPackEntry> entries;
    const VelScanResult scan = VelScanPayload(root / "src", &entries);
    ASSERT_TRUE(scan.ok) << scan.message;

    // The archives packed with one and two threads must be byte for byte equal.
    std::vector<uint8_t> archives[2];
    for (int threads = 1; threads <= 2; ++threads) {
      VelPackOptions options;
      options.threads = threads;
      options.blockSize = shape.blockSize;
      CVelPackMemorySink sink;
      const VelPackResult r = VelWritePackArchive(entries, options, sink, nullptr);
      ASSERT_TRUE(r.ok) << r.message;
      EXPECT_EQ(r.archiveSize, sink.bytes.size());
      archives[threads - 1] = sink.bytes;
    }
    EXPECT_TRUE(archives[0] == archives[1]) << "the thread count changed the archive";
    ASSERT_GE(archives[0].size(), 2u);
    // The writer's output has its first two signature bytes swapped, which the swap below undoes.
    EXPECT_FALSE(archives[0][0] == '7' && archives[0][1] == 'z') << "stored form keeps the signature";

    uint32_t folders = 0;
    const auto back = read_back(archives[0], &folders);
    EXPECT_GE(folders, shape.minFolders);
    // Every scanned entry, folders included, must come back exactly once under the same name.
    ASSERT_EQ(entries.size(), back.size());
    for (const VelPackEntry& e : entries) {
      SCOPED_TRACE(e.name);
      const auto it = back.find(e.name);
      ASSERT_NE(it, back.end());
      EXPECT_EQ(e.directory, it->second.directory);
      EXPECT_EQ(e.mtime, it->second.mtime);
      EXPECT_EQ(e.attributes, it->second.attributes);
      if (!e.directory) {
        EXPECT_TRUE(file_bytes(e.source) == it->second.bytes);
      }
    }

    // For the 7zz check: the same archive with the signature as it is.
    std::vector<uint8_t> plain = archives[0];
    std::swap(plain[0], plain[1]);
    // Leaves the archive with its normal signature beside the tree, for check_7zz.py.
    std::ofstream(root / "archive.7z", std::ios::binary).write(reinterpret_cast<const char*>(plain.data()),
                                                                 static_cast<std::streamsize>(plain.size()));
  }
}

TEST(Vel7zWriter, ProgramsAreFilteredInFoldersOfTheirOwn) {
  const fs::path root = out_dir() / "kinds";
  make_tree(root, {{"b.txt", "text"}, {"a.dll", pe_image()}, {"c.bin", pe_image()}, {"d.txt", "more"}});
  std::vector<VelPackEntry> entries;
  ASSERT_TRUE(VelScanPayload(root, &entries).ok);
  CVelPackMemorySink sink;
  ASSERT_TRUE(VelWritePackArchive(entries, VelPackOptions(), sink, nullptr).ok);
  CVelMemoryInStream stream(sink.bytes.data(), static_cast<UInt32>(sink.bytes.size()), true);
  CVelArchive ar;
  ASSERT_EQ(SZ_OK, ar.Open(stream.Stream()));
  // Programs and text must land in separate folders.
  ASSERT_EQ(2u, ar.Db().db.NumFolders);
  std::vector<std::string> order;
  for (UInt32 i = 0; i < ar.Count(); ++i) {
    VelString name;
    ar.ReadName(i, name, 0);
    order.push_back(utf8_of(name) + "@" + std::to_string(ar.Folder(i)));
  }
  // Programs come first in folder 0, with c.bin before a.dll; the text files follow in folder 1.
  EXPECT_EQ((std::vector<std::string>{"c.bin@0", "a.dll@0", "b.txt@1", "d.txt@1"}), order);
  // The programs' folder has the x86 filter after LZMA2; the other LZMA2 alone.
  CSzFolder f;
  const CSzAr& db = ar.Db().db;
  // Folder 0's coder description is the slice of CodersData between the first two folder offsets.
  CSzData sd = {db.CodersData + db.FoCodersOffsets[0], db.FoCodersOffsets[1] - db.FoCodersOffsets[0]};
  ASSERT_EQ(SZ_OK, SzGetNextFolderItem(&f, &sd));
  ASSERT_EQ(2u, f.NumCoders);
  // The expected ids are those of LZMA2 and then the x86 filter.
  EXPECT_EQ(0x21u, f.Coders[0].MethodID);
  EXPECT_EQ(0x03030103u, f.Coders[1].MethodID);
}

// Every refused name is listed, in order; the writer refuses them too.
TEST(VelPayloadScan, RefusedNamesAreAllListed) {
  std::vector<VelPackEntry> entries;
  for (const char* name : {"ok.txt", "con", "sub/nul.txt", "sub/ok", "../up", "a:b", "dot.", "sub/space ", "/abs",
                           "q?.txt", "\xC3(bad-utf8"})
    entries.push_back({name, false, 0, 0, 0x20, {}});
  // Refused: reserved device names, alone, with an extension or in a subfolder; a parent step; a
  // colon; a trailing dot or space; a leading slash; a wildcard; and a name with invalid UTF-8.
  // ok.txt and sub/ok pass.
  const std::vector<std::string> expected = {"con", "sub/nul.txt", "../up", "a:b", "dot.", "sub/space ", "/abs",
                                             "q?.txt", "\xC3(bad-utf8"};
  EXPECT_EQ(expected, VelRefusedNames(entries));
  CVelPackMemorySink sink;
  const VelPackResult r = VelWritePackArchive(entries, VelPackOptions(), sink, nullptr);
  EXPECT_FALSE(r.ok);
  // The writer's message must name a refused entry.
  EXPECT_NE(std::string::npos, r.message.find("con")) << r.message;
}

// Wine shows a folder link as a reparse point (a link to a file as the file itself).
TEST(VelPayloadScan, FolderLinksAreRefused) {
  const fs::path root = out_dir() / "links";
  const std::string unix = UnixPathOf(root.wstring());
  // Clears an earlier run's tree through the Unix shell before make_tree rebuilds it.
  if (!unix.empty()) RunUnixShell("rm -rf '" + unix + "'");  // an earlier run's link
  make_tree(root, {{"real/file.txt", "x"}, {"target.txt", "t"}});
  // Without a Unix side no link can be made, so the test is skipped rather than failed.
  if (!MakeUnixSymlink((root / "real").wstring(), (root / "dirlink").wstring())) {
    GTEST_SKIP() << "no Unix side to make links on";
  }
  std::vector<VelPackEntry> entries;
  const VelScanResult scan = VelScanPayload(root, &entries);
  EXPECT_FALSE(scan.ok);
  EXPECT_NE(std::string::npos, scan.message.find("dirlink")) << scan.message;
  // The message names the link but not the real file inside the linked folder.
  EXPECT_EQ(std::string::npos, scan.message.find("real/file.txt")) << scan.message;
}

TEST(Vel7zWriter, FileChangedSinceTheScanIsReported) {
  const fs::path root = out_dir() / "changed";
  make_tree(root, {{"a.txt", "12345"}});
  std::vector<VelPackEntry> entries;
  ASSERT_TRUE(VelScanPayload(root, &entries).ok);
  // Both a shorter and a longer content after the scan must make the writer fail and name the
  // file.
  for (const char* now : {"123", "1234567"}) {
    std::ofstream(root / "a.txt", std::ios::binary) << now;
    CVelPackMemorySink sink;
    const VelPackResult r = VelWritePackArchive(entries, VelPackOptions(), sink, nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(std::string::npos, r.message.find("a.txt")) << r.message;
  }
}
