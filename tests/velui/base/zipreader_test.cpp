// zipreader_test.cpp - the zip reader over archives made by zip and 7zz, and over damaged copies.
#include "zipreader.h"

#include <gtest/gtest.h>

#include <functional>

#include "velstring.h"
#include "zipfixture.h"

using VelUI::CZipReader;
using VelUI::ZipStatus;
using namespace zipfixture;

namespace {

// Reads the named entry whole (buffer of its declared size plus a guard that must stay untouched).
struct ReadResult {
  // kBadIndex is what read_entry reports when the name is not found at all.
  ZipStatus status = ZipStatus::kBadIndex;
  std::string bytes;
};

// The entry is found case-sensitively; unless room is given, the buffer is the declared
// uncompressed size, followed by 16 guard bytes of 0x5A that must survive the read; only the first
// room bytes are returned.
ReadResult read_entry(const CZipReader& zip, const std::string& name, const std::string& password = std::string(),
                      size_t room = std::string::npos) {
  ReadResult r;
  const long index = zip.FindEntry(name, false);
  if (index < 0) return r;
  if (room == std::string::npos) room = static_cast<size_t>(zip.Entry(index).uncompressedSize);
  std::string buffer(room + 16, '\x5A');
  r.status = zip.ReadEntry(static_cast<size_t>(index), reinterpret_cast<unsigned char*>(&buffer[0]), room, password);
  EXPECT_EQ(buffer.substr(room), std::string(16, '\x5A')) << name << ": written past the buffer";
  r.bytes = buffer.substr(0, room);
  return r;
}

// An entry as the stored archive holds it.
std::string plain_entry(const std::string& name) {
  // Reference content for decrypted entries: the same entry read from the unencrypted stored
  // archive.
  const std::string bytes = ArchiveBytes(L"stored.zip");
  CZipReader zip;
  EXPECT_TRUE(zip.Open(Bytes(bytes), bytes.size()));
  return read_entry(zip, name).bytes;
}

}  // namespace

TEST(ZipReader, ReadsTheEntriesOfEachMaker) {
  const std::string big = BigText();
  struct Known {
    const char* name;
    std::string content;
  } known[] = {
      {kMixedCaseName, kMixedCaseText}, {"Image/Logo.bin", LogoBytes()}, {"Big/Large.txt", big}, {"Empty.txt", ""}};
  // stored.zip comes first and fills the references, so the deflated archives are checked byte for
  // byte against it.
  std::string reference[2];  // the XML files as the stored archive holds them
  for (const wchar_t* file : {L"stored.zip", L"deflated.zip", L"sevenzip.zip"}) {
    SCOPED_TRACE(VelWideToUtf8(file));
    const std::string bytes = ArchiveBytes(file);
    CZipReader zip;
    ASSERT_TRUE(zip.Open(Bytes(bytes), bytes.size()));
    EXPECT_EQ(zip.EntryCount(), 10u);  // six files and four folders
    bool deflated = false;
    // Method 8 is deflate; stored.zip must have no deflated entry and the other two at least one.
    for (size_t i = 0; i < zip.EntryCount(); ++i) deflated |= zip.Entry(i).method == 8;
    EXPECT_EQ(deflated, file != std::wstring(L"stored.zip"));
    for (const Known& k : known) {
      const ReadResult r = read_entry(zip, k.name);
      EXPECT_EQ(r.status, ZipStatus::kOk) << k.name;
      EXPECT_TRUE(r.bytes == k.content) << k.name;
    }
    const char* xml[] = {"font.xml", "Layout/Layout.xml"};
    for (int i = 0; i < 2; ++i) {
      const ReadResult r = read_entry(zip, xml[i]);
      EXPECT_EQ(r.status, ZipStatus::kOk) << xml[i];
      EXPECT_EQ(r.bytes.substr(0, 5), "<?xml") << xml[i];
      if (reference[i].empty()) reference[i] = r.bytes;
      EXPECT_EQ(r.bytes, reference[i]) << xml[i];
    }
  }
}

// Each room smaller than the entry, even 0, must give kMoreData with exactly the first room bytes,
// and read_entry's guard check shows nothing was written beyond them.
TEST(ZipReader, SmallBuffersGetTheStartAndMoreData) {
  const std::string big = BigText();
  for (const wchar_t* file : {L"stored.zip", L"deflated.zip", L"sevenzip.zip"}) {
    const std::string bytes = ArchiveBytes(file);
    CZipReader zip;
    ASSERT_TRUE(zip.Open(Bytes(bytes), bytes.size()));
    for (size_t room : {size_t(0), size_t(1), size_t(1000), kBigSize - 1}) {
      const ReadResult r = read_entry(zip, "Big/Large.txt", "", room);
      EXPECT_EQ(r.status, ZipStatus::kMoreData) << VelWideToUtf8(file) << " " << room;
      EXPECT_TRUE(r.bytes == big.substr(0, room)) << VelWideToUtf8(file) << " " << room;
    }
    // A larger buffer takes the declared size and nothing more.
    const ReadResult r = read_entry(zip, "Big/Large.txt", "", kBigSize + 100);
    // With room 100 bytes past the declared size, the read succeeds and those 100 bytes still hold
    // the 0x5A fill.
    EXPECT_EQ(r.status, ZipStatus::kOk);
    EXPECT_TRUE(r.bytes.substr(0, kBigSize) == big);
    EXPECT_EQ(r.bytes.substr(kBigSize), std::string(100, '\x5A'));
  }
}

TEST(ZipReader, FindsByNameInDirectoryOrder) {
  const std::string name256(256, 'n'), name257(257, 'n');
  // The three same-named entries differ only in case, so exact lookups pick their own index while
  // a case-folding lookup returns the first in directory order, index 1.
  const std::string bytes = MakeStoredZip({{"Dir/", ""},
                                           {"Dir/Same.txt", "first"},
                                           {"DIR/SAME.TXT", "second"},
                                           {"dir/same.txt", "third"},
                                           {"\xC3\x84rger.txt", "umlaut"},
                                           {name256, "256"},
                                           {name257, "257"}});
  CZipReader zip;
  ASSERT_TRUE(zip.Open(Bytes(bytes), bytes.size()));
  // Cases also show that "dir/" folds to the folder entry at 0, a backslash never matches a slash,
  // a 256-byte name is found but a 257-byte one is not, and an empty name finds nothing.
  struct Case {
    std::string name;
    bool ignoreCase;
    long index;
  } cases[] = {
      {"Dir/Same.txt", false, 1},
      {"DIR/SAME.TXT", false, 2},
      {"dir/same.txt", false, 3},
      {"dIr/sAmE.TxT", true, 1},
      {"dIr/sAmE.TxT", false, -1},
      {"Dir\\Same.txt", true, -1},
      {"dir/", true, 0},
      {"Dir/Same.tx", true, -1},
      {"Dir/Same.txt ", true, -1},
      {"\xC3\x84rger.txt", true, 4},
      {"\xC3\xA4rger.txt", true, -1},  // only ASCII letters fold
      {name256, false, 5},
      {name257, false, -1},
      {"", true, -1},
  };
  // Only the first 40 characters of a name are printed, to keep the long-name cases readable.
  for (const Case& c : cases) EXPECT_EQ(zip.FindEntry(c.name, c.ignoreCase), c.index) << c.name.substr(0, 40);
}

TEST(ZipReader, TraditionalEncryption) {
  // Plain texts from stored.zip to compare against the decrypted entries.
  const std::string layout = plain_entry("Layout/Layout.xml");
  const std::string font = plain_entry("font.xml");
  struct Case {
    const wchar_t* file;
    const char* entry;  // deflated by zip (check byte from the time), stored by zip, deflated by 7zz (from the CRC)
    const std::string* content;
  } cases[] = {
      {L"secret.zip", "Layout/Layout.xml", &layout},
      {L"secret.zip", kMixedCaseName, nullptr},
      {L"secret7.zip", "font.xml", &font},
  };
  const std::string mixed = kMixedCaseText;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const std::string bytes = ArchiveBytes(c.file);
    CZipReader zip;
    ASSERT_TRUE(zip.Open(Bytes(bytes), bytes.size()));
    // The right password must give exactly the plain text, or the known mixed-case text when
    // content is null.
    const ReadResult right = read_entry(zip, c.entry, "secret");
    EXPECT_EQ(right.status, ZipStatus::kOk);
    EXPECT_EQ(right.bytes, c.content ? *c.content : mixed);
    // Part of the entry under the right password: no CRC to check yet.
    EXPECT_EQ(read_entry(zip, c.entry, "secret", 5).bytes, right.bytes.substr(0, 5));
    // One wrong password in 256 passes the header's check byte; enough of them reach the data.
    std::vector<std::string> wrong = {"", "Secret", "secret ", "secre"};
    // With one wrong password in 256 passing the check byte, 4096 extra passwords let about 16 get
    // past it, so the failure must come from the data or its CRC as well as from the header.
    for (int i = 0; i < 4096; ++i) wrong.push_back("wrong" + std::to_string(i));
    for (const std::string& w : wrong) {
      const ReadResult r = read_entry(zip, c.entry, w);
      EXPECT_EQ(r.status, ZipStatus::kBadPassword) << w;
      // Stops at the first wrong password that is accepted, rather than reporting thousands of
      // failures.
      if (r.status != ZipStatus::kBadPassword) break;
    }
  }
}

// The end record is searched for backwards: a 65535-byte comment still opens, a stray signature
// inside the comment is passed over, and bytes after a zero-length comment are tolerated.
TEST(ZipReader, FindsTheEndRecordBehindComments) {
  const std::string base = MakeStoredZip({{"a.txt", "alpha"}});
  const std::string strayEnd = std::string("PK\x05\x06", 4) + "stray end record inside the comment";
  struct Case {
    const char* what;
    std::string bytes;
    // Refused: an end record pushed 65536 bytes from the end, a comment length of 16 with no
    // comment bytes, and archives cut anywhere from the last byte to halfway.
    bool opens;
  } cases[] = {
      {"no comment", base, true},
      {"longest comment", MakeStoredZip({{"a.txt", "alpha"}}, std::string(65535, 'c')), true},
      {"stray signature in the comment", MakeStoredZip({{"a.txt", "alpha"}}, strayEnd + std::string(100, 'c')), true},
      {"bytes after the comment", base + "trailing", true},
      {"end record too far from the end", base + std::string(65536, 'c'), false},
      {"comment longer than the file", base.substr(0, base.size() - 2) + std::string("\x10\x00", 2), false},
      {"empty archive", MakeStoredZip({}), true},
      {"nothing", std::string(), false},
      {"last byte missing", base.substr(0, base.size() - 1), false},
      {"end record only half there", base.substr(0, base.size() - 11), false},
      {"cut in the directory", base.substr(0, base.size() - 30), false},
      {"cut in half", base.substr(0, base.size() / 2), false},
      {"no zip", std::string(4096, 'z'), false},
  };
  for (const Case& c : cases) {
    CZipReader zip;
    EXPECT_EQ(zip.Open(Bytes(c.bytes), c.bytes.size()), c.opens) << c.what;
    // The empty archive opens with no entries, so it has nothing to read.
    if (c.opens && zip.EntryCount() > 0) {
      EXPECT_EQ(read_entry(zip, "a.txt").bytes, "alpha") << c.what;
    }
  }
}

namespace {

// deflated.zip and the places of the records the damage tables patch.
struct Damage : public ::testing::Test {
  using Patch = std::function<void(std::string&)>;
  // Deflated.zip is mapped once per test; the method field at offset 10 must be 8 for the layout
  // entry and 0 for the logo, otherwise the damage cases would not test what they name.
  void SetUp() override {
    good = ArchiveBytes(L"deflated.zip");
    map = MapZip(good);
    layout = map.Central("Layout/Layout.xml");
    logo = map.Central("Image/Logo.bin");
    font = map.Central("font.xml");
    ASSERT_NE(layout, std::string::npos);
    ASSERT_NE(logo, std::string::npos);
    ASSERT_EQ(Get16(good, layout + 10), 8u);
    ASSERT_EQ(Get16(good, logo + 10), 0u);
    fileSize = static_cast<uint32_t>(good.size());
  }
  std::string good;
  ZipMap map;
  size_t layout = 0;  // deflated
  size_t logo = 0;    // stored
  size_t font = 0;    // the last local header, next to the directory
  uint32_t fileSize = 0;
};

}  // namespace

// Each patch spoils the end record or the directory, and the open must fail and leave the reader
// closed.
TEST_F(Damage, DamagedDirectoryIsNoArchive) {
  struct Case {
    const char* what;
    Patch patch;
  } cases[] = {
      {"directory offset past the end", [&](std::string& b) { Put32(b, map.end + 16, fileSize + 100); }},
      {"directory size past the end", [&](std::string& b) { Put32(b, map.end + 12, fileSize); }},
      {"directory offset at a local header", [&](std::string& b) { Put32(b, map.end + 16, 0); }},
      {"more entries than the directory holds",
       [&](std::string& b) {
         // Eleven is one more than the ten central headers actually present.
         Put16(b, map.end + 8, 11);
         Put16(b, map.end + 10, 11);
       }},
      {"name running out of the directory", [&](std::string& b) { Put16(b, map.central.back().second + 28, 0xFFFF); }},
      {"central header signature", [&](std::string& b) { b[logo] = 'X'; }},
      {"ZIP64 directory offset", [&](std::string& b) { Put32(b, map.end + 16, 0xFFFFFFFF); }},
      {"ZIP64 entry count",
       [&](std::string& b) {
         Put16(b, map.end + 8, 0xFFFF);
         Put16(b, map.end + 10, 0xFFFF);
       }},
      {"second disk", [&](std::string& b) { Put16(b, map.end + 4, 1); }},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    c.patch(bytes);
    CZipReader zip;
    EXPECT_FALSE(zip.Open(Bytes(bytes), bytes.size())) << c.what;
    EXPECT_FALSE(zip.IsOpen()) << c.what;
  }
}

// Each patch spoils one entry; the archive must still open, SizesPlausible must give its verdict
// without reading, and the read must fail with the given status while another entry still reads.
TEST_F(Damage, DamagedEntriesFailAlone) {
  struct Case {
    const char* what;
    Patch patch;
    size_t entry;  // central header of the entry then read
    ZipStatus status;
    bool plausible;
  } cases[] = {
      {"local header past the end", [&](std::string& b) { Put32(b, layout + 42, fileSize + 1); }, layout,
       ZipStatus::kCorrupt, false},
      {"local header across the end", [&](std::string& b) { Put32(b, layout + 42, fileSize - 10); }, layout,
       ZipStatus::kCorrupt, false},
      {"local header offset not at a header", [&](std::string& b) { Put32(b, logo + 42, LocalOf(good, logo) + 1); },
       logo, ZipStatus::kCorrupt, true},
      {"local name length past the end", [&](std::string& b) { Put16(b, LocalOf(good, font) + 26, 0xFFFF); }, font,
       ZipStatus::kCorrupt, true},
      {"compressed size past the end", [&](std::string& b) { Put32(b, layout + 20, fileSize); }, layout,
       ZipStatus::kCorrupt, false},
      {"deflated size beyond any ratio", [&](std::string& b) { Put32(b, layout + 24, 0x7FFFFFFF); }, layout,
       ZipStatus::kCorrupt, false},
      {"deflated size too small", [&](std::string& b) { Put32(b, layout + 24, 100); }, layout, ZipStatus::kCorrupt,
       true},
      {"deflated data longer than declared",
       [&](std::string& b) {
         // Size and CRC of the first 100 bytes: only the stream's own end tells.
         const std::string stored = ArchiveBytes(L"stored.zip");
         // The uncompressed layout bytes come from the stored copy; giving the deflated entry the
         // size and CRC of its first 100 bytes leaves only the deflate stream running past 100
         // bytes to show the damage.
         const size_t at = DataOf(stored, MapZip(stored).Central("Layout/Layout.xml"));
         Put32(b, layout + 24, 100);
         Put32(b, layout + 16, crc32(0, Bytes(stored) + at, 100));
       },
       layout, ZipStatus::kCorrupt, true},
      {"deflated stream cut short", [&](std::string& b) { Put32(b, layout + 20, Get32(good, layout + 20) / 2); },
       layout, ZipStatus::kCorrupt, true},
      {"invalid deflate block", [&](std::string& b) { b[DataOf(good, layout)] = 0x07; }, layout, ZipStatus::kCorrupt,
       true},
      {"deflated CRC", [&](std::string& b) { Put32(b, layout + 16, Get32(good, layout + 16) ^ 1); }, layout,
       ZipStatus::kCorrupt, true},
      {"stored CRC", [&](std::string& b) { Put32(b, logo + 16, Get32(good, logo + 16) ^ 1); }, logo,
       ZipStatus::kCorrupt, true},
      {"stored sizes differ", [&](std::string& b) { Put32(b, logo + 24, 10); }, logo, ZipStatus::kCorrupt, false},
      {"unknown method", [&](std::string& b) { Put16(b, layout + 10, 12); }, layout, ZipStatus::kUnsupported, false},
      {"strong encryption", [&](std::string& b) { Put16(b, logo + 8, 0x40); }, logo, ZipStatus::kUnsupported, true},
      {"ZIP64 entry size", [&](std::string& b) { Put32(b, logo + 24, 0xFFFFFFFF); }, logo, ZipStatus::kUnsupported,
       false},
      {"ZIP64 local offset", [&](std::string& b) { Put32(b, layout + 42, 0xFFFFFFFF); }, layout,
       ZipStatus::kUnsupported, false},
      {"encrypted entry too short for its header",
       [&](std::string& b) {
         // Flag bit 0 marks the entry encrypted, but five bytes cannot hold the 12-byte
         // traditional encryption header.
         Put16(b, logo + 8, 1);
         Put32(b, logo + 20, 5);
         Put32(b, logo + 24, 5);
       },
       logo, ZipStatus::kCorrupt, false},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    c.patch(bytes);
    CZipReader zip;
    ASSERT_TRUE(zip.Open(Bytes(bytes), bytes.size())) << c.what;
    // The entry's name is read back from the patched central header, at offset 46 with its length
    // at 28.
    const long index = zip.FindEntry(bytes.substr(c.entry + 46, Get16(bytes, c.entry + 28)), false);
    ASSERT_GE(index, 0) << c.what;
    EXPECT_EQ(zip.SizesPlausible(static_cast<size_t>(index)), c.plausible) << c.what;
    std::string buffer(4096, '\0');
    EXPECT_EQ(zip.ReadEntry(static_cast<size_t>(index), reinterpret_cast<unsigned char*>(&buffer[0]), buffer.size()),
              c.status)
        << c.what;
    // The other entries still read.
    EXPECT_EQ(read_entry(zip, kMixedCaseName).status, ZipStatus::kOk) << c.what;
  }
}

// An unopened reader refuses every index and finds no name; once open with one entry, index 1 is
// out of range and not plausible.
TEST(ZipReader, BadIndexAndClosedReader) {
  const std::string bytes = MakeStoredZip({{"a.txt", "alpha"}});
  CZipReader zip;
  unsigned char buffer[8];
  EXPECT_FALSE(zip.IsOpen());
  EXPECT_EQ(zip.ReadEntry(0, buffer, sizeof buffer), ZipStatus::kBadIndex);
  EXPECT_EQ(zip.FindEntry("a.txt", true), -1);
  ASSERT_TRUE(zip.Open(Bytes(bytes), bytes.size()));
  EXPECT_EQ(zip.ReadEntry(1, buffer, sizeof buffer), ZipStatus::kBadIndex);
  EXPECT_FALSE(zip.SizesPlausible(1));
  // A failed open leaves the reader closed.
  EXPECT_FALSE(zip.Open(Bytes(bytes), 10));
  EXPECT_FALSE(zip.IsOpen());
  EXPECT_EQ(zip.EntryCount(), 0u);
}
