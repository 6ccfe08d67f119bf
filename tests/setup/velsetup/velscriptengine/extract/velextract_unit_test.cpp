// velextract_unit_test.cpp - the memory stream's reads and seeks, and the entry-name rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "velmemoryinstream.h"
#include "velentryname.h"
#include "velmanifest.h"
#include "velstring.h"

// The buffer starts at want bytes. size goes in as the request and comes back as the count
// actually read, and out is cut to that count.
static std::string read(const CVelMemoryInStream& s, size_t want) {
  std::string out(want, '\0');
  size_t size = want;
  EXPECT_EQ(s.Stream()->Read(s.Stream(), &out[0], &size), SZ_OK);
  out.resize(size);
  return out;
}

// offset goes in relative to origin and comes back as the new absolute position, which is what the
// helper returns.
static Int64 seek(const CVelMemoryInStream& s, Int64 offset, ESzSeek origin, SRes expect = SZ_OK) {
  EXPECT_EQ(s.Stream()->Seek(s.Stream(), &offset, origin), expect);
  return offset;
}

TEST(CVelMemoryInStream, PresentsTheExchangedPairInArchiveOrderWithoutWritingTheBlock) {
  const char stored[] = "z7abcdef";
  CVelMemoryInStream s(stored, 8, true);
  // With the exchange flag, the first two stored bytes "z7" are presented as "7z". One byte then
  // gives "7", and the next three give "zab".
  EXPECT_EQ(read(s, 1), "7");
  EXPECT_EQ(read(s, 3), "zab");
  seek(s, 1, SZ_SEEK_SET);
  // Seeking to 1 lands on the second presented byte, the exchanged "z", and the read stops at the
  // 8-byte end.
  EXPECT_EQ(read(s, 100), "zabcdef");
  EXPECT_EQ(read(s, 10), "");  // end of data
  // The exchange is done only on the way out: the stored buffer stays as it was.
  EXPECT_STREQ(stored, "z7abcdef");

  CVelMemoryInStream plain(stored, 8, false);
  EXPECT_EQ(read(plain, 3), "z7a");
  CVelMemoryInStream tiny("x", 1, true);  // too short to hold a pair: read as it is
  EXPECT_EQ(read(tiny, 5), "x");
}

TEST(CVelMemoryInStream, SeeksAreClampedToTheBlock) {
  const char data[] = "0123456789";
  CVelMemoryInStream s(data, 10, false);
  struct Case {
    Int64 offset;
    ESzSeek origin;
    Int64 expect;
  } cases[] = {
      {4, SZ_SEEK_SET, 4},   {2, SZ_SEEK_CUR, 6},   {-3, SZ_SEEK_CUR, 3},
      {0, SZ_SEEK_END, 10},  {-4, SZ_SEEK_END, 6},  {50, SZ_SEEK_SET, 10},
      {-50, SZ_SEEK_CUR, 0}, {7, SZ_SEEK_END, 10},  {-20, SZ_SEEK_SET, 0},
      {INT64_MAX, SZ_SEEK_CUR, 10}, {INT64_MIN, SZ_SEEK_END, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(seek(s, c.offset, c.origin), c.expect) << c.offset << " from " << c.origin;
    EXPECT_EQ(s.Position(), c.expect);
  }
  seek(s, 50, SZ_SEEK_SET);
  EXPECT_EQ(read(s, 4), "");  // a seek past the end never lets a read run past the block
  seek(s, 8, SZ_SEEK_SET);
  EXPECT_EQ(read(s, 4), "89");
  // An origin outside the three defined ones must fail with the result given here, not SZ_OK.
  seek(s, 1, static_cast<ESzSeek>(3), 87);
}

TEST(EntryName, NamesThatStayInsideTheDestination) {
  // Dots inside a name, and names that only begin like a device name, are allowed.
  for (const wchar_t* name : {L"a.txt", L"a/b/c.txt", L"a\\b.txt", L"中文/说明.txt", L"..a",
                              L"a/b..c/d", L".hidden", L"CONFIG.SYS", L"console.txt", L"COM10", L"LPT",
                              L"nul_file.txt", L"x/auxiliary"})
    EXPECT_TRUE(VelIsSafeEntryName(name)) << name;
}

TEST(EntryName, NamesThatWouldLeaveTheDestinationOrOpenADevice) {
  for (const wchar_t* name :
       {L"", L"..", L"../a", L"a/../../b", L"a\\..\\..\\b", L"/a", L"\\a", L"\\\\server\\share\\a",
        L"C:a", L"C:\\a", L"a/b:stream", L"a/", L"a//b", L"./a", L"a/./b", L"...", L".. /a", L" /a",
        L"CON", L"con.txt", L"a/NUL", L"Nul .txt", L"aux.tar.gz", L"prn", L"COM1", L"lpt9.log",
        L"COM\u00B9", L"CONIN$", L"conout$.x", L"a/com3/b", L"a.."})
    EXPECT_FALSE(VelIsSafeEntryName(name)) << name;
}

// A name extraction writes is a name the install manifest records (so the uninstall removes it):
// what Windows would trim (a trailing dot or space) or cannot hold is refused by both.
TEST(EntryName, RefusesWhatTheManifestCouldNotRecord) {
  const auto as_manifest_path = [](std::wstring name) {
    // Manifest paths use backslashes and UTF-8, so each name is converted before both checks are
    // given the same entry.
    std::replace(name.begin(), name.end(), L'/', L'\\');
    return VelWideToUtf8(name);
  };
  for (const wchar_t* name : {L"trail.", L"trail ", L"dir./a.txt", L"dir /a.txt", L"a?b", L"a*b", L"a|b", L"a<b",
                              L"a>b", L"a\"b", L"a\x01b", L"a/b\x1f"}) {
    EXPECT_FALSE(VelIsSafeEntryName(name)) << name;
    EXPECT_FALSE(VelManifestPathIsSafe(as_manifest_path(name))) << name;
  }
  for (const wchar_t* name : {L"a.txt", L"a/b/c.txt", L"中文/说明.txt", L"a..b", L".hidden", L"x y/z w.txt"}) {
    EXPECT_TRUE(VelIsSafeEntryName(name)) << name;
    EXPECT_TRUE(VelManifestPathIsSafe(as_manifest_path(name))) << name;
  }
}
