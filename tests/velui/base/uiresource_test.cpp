// uiresource_test.cpp - skin files through the skin location: an archive in memory or on disk.
#include "uiresource.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "velstring.h"
#include "zipfixture.h"

using VelUI::ReadSkinFile;
using VelUI::SkinReadStatus;
using namespace zipfixture;

namespace {

// 4u << 20 is 4,194,304 bytes, the default limit read_skin passes; Big/Large.txt holds kBigSize =
// 4,900,000 bytes, so it reads as kTooLarge unless a case raises the limit to 8u << 20.
const size_t kParserLimit = 4u << 20;

// TearDown calls ShutdownResources so the skin location one test sets does not carry into the
// next; tests that loop over locations also shut down between rounds.
class SkinLocation : public ::testing::Test {
 protected:
  void TearDown() override { VelUI::ShutdownResources(); }
};

struct Read {
  SkinReadStatus status;
  std::string bytes;
};

// The result vector starts with three bytes, so a case expecting "" after a failed read shows that
// ReadSkinFile emptied the vector rather than leaving those bytes in it.
Read read_skin(const std::wstring& name, size_t limit = kParserLimit) {
  std::vector<unsigned char> bytes(3, 1);  // left over from an earlier read: cleared on failure
  const SkinReadStatus status = ReadSkinFile(name, limit, bytes);
  return {status, std::string(bytes.begin(), bytes.end())};
}

// Lookups and reads every archive maker must answer alike.
void expect_skin_answers(const char* what) {
  // Every failure below is labelled with the archive source being checked.
  SCOPED_TRACE(what);
  // Lookups fold case and accept either slash, but a trailing space, an overlong name, a folder
  // entry and the zero-length Empty.txt all answer false, even though Empty.txt can still be read
  // as kEmpty.
  struct Exists {
    std::wstring name;
    bool exists;
  } exists[] = {
      {L"Layout/Layout.xml", true},
      {L"layout\\LAYOUT.XML", true},
      {L"IMAGE\\sub\\mixedcase.txt", true},
      {L"Image\\Logo.bin", true},
      {L"Empty.txt", false},
      {L"Image/", false},
      {L"Image\\Missing.png", false},
      {L"Image/Sub/MixedCase.Txt ", false},
      {L"Image/" + std::wstring(300, L'x'), false},
  };
  for (const Exists& e : exists) EXPECT_EQ(VelUI::ExistsInArchive(e.name), e.exists) << VelWideToUtf8(e.name);

  // 4,900,000 bytes, built once and compared with the one read that is allowed to succeed.
  const std::string big = BigText();
  // Logo.bin is 512 bytes, so a limit of 511 is one short and gives kTooLarge; failed reads expect
  // empty content.
  struct Case {
    const wchar_t* name;
    size_t limit;
    SkinReadStatus status;
    std::string content;
  } cases[] = {
      {L"image\\SUB\\MixedCase.txt", kParserLimit, SkinReadStatus::kOk, kMixedCaseText},
      {L"Image/Logo.bin", kParserLimit, SkinReadStatus::kOk, LogoBytes()},
      {L"Image/Logo.bin", 511, SkinReadStatus::kTooLarge, ""},
      {L"Empty.txt", kParserLimit, SkinReadStatus::kEmpty, ""},
      {L"Layout/Missing.xml", kParserLimit, SkinReadStatus::kNotFound, ""},
      {L"Big/Large.txt", kParserLimit, SkinReadStatus::kTooLarge, ""},
      {L"big\\large.TXT", 8u << 20, SkinReadStatus::kOk, big},
  };
  // Contents are compared with == inside EXPECT_TRUE so that a mismatch of the multi-megabyte text
  // is not printed.
  for (const Case& c : cases) {
    const Read r = read_skin(c.name, c.limit);
    EXPECT_EQ(r.status, c.status) << VelWideToUtf8(c.name);
    EXPECT_TRUE(r.bytes == c.content) << VelWideToUtf8(c.name);
  }
  // Only the XML declaration of the layout is checked, since its full text is not known here.
  const Read layout = read_skin(L"Layout\\Layout.xml");
  EXPECT_EQ(layout.status, SkinReadStatus::kOk);
  EXPECT_EQ(layout.bytes.substr(0, 5), "<?xml");
}

}  // namespace

// The same answers must come from each of the three archive sources held in memory; an archive
// given as bytes reports itself cached, and ShutdownResources between rounds clears the location
// before the next SetSkinArchive.
TEST_F(SkinLocation, ArchiveInMemory) {
  for (const wchar_t* file : {L"deflated.zip", L"stored.zip", L"sevenzip.zip"}) {
    const std::string bytes = ArchiveBytes(file);
    VelUI::SetSkinArchive(bytes.data(), bytes.size(), L"");
    EXPECT_TRUE(VelUI::HasResourceArchive());
    EXPECT_TRUE(VelUI::IsResourceArchiveCached());
    expect_skin_answers(VelWideToUtf8(file).c_str());
    VelUI::ShutdownResources();
  }
}

// Once an in-memory archive is set, a second SetSkinArchive does not replace it: the first
// archive's entry stays found and the second one's is not.
TEST_F(SkinLocation, SecondMemoryArchiveIsIgnored) {
  const std::string skin = ArchiveBytes(L"deflated.zip");
  const std::string other = MakeStoredZip({{"Other.txt", "other"}});
  VelUI::SetSkinArchive(skin.data(), skin.size(), L"");
  VelUI::SetSkinArchive(other.data(), other.size(), L"");
  EXPECT_TRUE(VelUI::ExistsInArchive(L"font.xml"));
  EXPECT_FALSE(VelUI::ExistsInArchive(L"Other.txt"));
}

// The first 4096 bytes of a valid archive lack its end record, so the archive fails to open:
// lookups answer false and reads report kArchiveOpenFailed rather than kNotFound.
TEST_F(SkinLocation, MemoryThatIsNoArchive) {
  const std::string bytes = ArchiveBytes(L"deflated.zip").substr(0, 4096);
  VelUI::SetSkinArchive(bytes.data(), bytes.size(), L"");
  EXPECT_FALSE(VelUI::ExistsInArchive(L"font.xml"));
  EXPECT_EQ(read_skin(L"font.xml").status, SkinReadStatus::kArchiveOpenFailed);
}

// The password travels with the location; a wrong or empty one reads as kUnzipFailed with no
// bytes, and each round sets the archive afresh after ShutdownResources.
TEST_F(SkinLocation, PasswordOfTheLocation) {
  const std::string bytes = ArchiveBytes(L"secret.zip");
  struct Case {
    const wchar_t* password;
    SkinReadStatus status;
  } cases[] = {
      {L"secret", SkinReadStatus::kOk}, {L"wrong", SkinReadStatus::kUnzipFailed}, {L"", SkinReadStatus::kUnzipFailed}};
  for (const Case& c : cases) {
    VelUI::SetSkinArchive(bytes.data(), bytes.size(), c.password);
    const Read r = read_skin(L"image/sub/mixedcase.txt");
    EXPECT_EQ(r.status, c.status) << VelWideToUtf8(c.password);
    EXPECT_EQ(r.bytes, c.status == SkinReadStatus::kOk ? kMixedCaseText : "");
    VelUI::ShutdownResources();
  }
}

// Entries whose declared size their data cannot hold are refused before a buffer is made for them.
TEST_F(SkinLocation, ImpossibleSizesAreRefused) {
  // Each case patches one 32-bit field of a central header in a fresh copy: in the ZIP layout, 24
  // is the uncompressed size, 20 the compressed size and 42 the local header offset.
  const std::string good = ArchiveBytes(L"deflated.zip");
  const ZipMap map = MapZip(good);
  const size_t layout = map.Central("Layout/Layout.xml");
  const size_t logo = map.Central("Image/Logo.bin");
  struct Case {
    const char* what;
    size_t central, field;
    uint32_t value;
    const wchar_t* name;
  } cases[] = {
      {"deflated to far more than deflate can", layout, 24, kParserLimit - 1, L"Layout/Layout.xml"},
      {"stored sizes differ", logo, 24, 100000, L"Image/Logo.bin"},
      {"local header past the end", logo, 42, static_cast<uint32_t>(good.size()), L"Image/Logo.bin"},
      {"data past the end", layout, 20, static_cast<uint32_t>(good.size()), L"Layout/Layout.xml"},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    // Lookups still find the patched entry, since finding does not look at sizes; only the read
    // must refuse it.
    Put32(bytes, c.central + c.field, c.value);
    VelUI::SetSkinArchive(bytes.data(), bytes.size(), L"");
    EXPECT_TRUE(VelUI::ExistsInArchive(c.name)) << c.what;
    std::vector<unsigned char> read;
    EXPECT_EQ(ReadSkinFile(c.name, kParserLimit, read), SkinReadStatus::kUnzipFailed) << c.what;
    // A capacity under 4096 shows no buffer of the declared size, up to about 4 MiB in the first
    // case, was reserved before the refusal.
    EXPECT_LT(read.capacity(), 4096u) << c.what << ": allocated for the declared size";
    // The damage stays with one entry: another entry of the same archive still reads.
    EXPECT_EQ(read_skin(L"font.xml").status, SkinReadStatus::kOk) << c.what;
    VelUI::ShutdownResources();
  }
}

// The archive is written to a scratch folder and named relative to the resource path, which needs
// its trailing backslash; after the file is deleted, a cached archive still answers from memory
// while an uncached one fails to open.
TEST_F(SkinLocation, ArchiveFileCachedOrNot) {
  const std::string bytes = ArchiveBytes(L"deflated.zip");
  for (bool cached : {true, false}) {
    SCOPED_TRACE(cached ? "cached" : "opened per use");
    ScratchDir dir(L"uizip");
    const std::wstring zip = dir / L"skin.zip";
    ASSERT_TRUE(WriteTextFile(zip, bytes));
    VelUI::SetResourcePath(dir.path() + L"\\");
    VelUI::SetResourceZip(L"skin.zip", cached, L"");
    EXPECT_TRUE(VelUI::HasResourceArchive());
    expect_skin_answers(cached ? "cached file" : "file");
    EXPECT_EQ(VelUI::IsResourceArchiveCached(), cached);
    // A kept archive no longer needs its file.
    ASSERT_TRUE(DeleteFileW(zip.c_str()));
    EXPECT_EQ(read_skin(L"font.xml").status, cached ? SkinReadStatus::kOk : SkinReadStatus::kArchiveOpenFailed);
    EXPECT_EQ(VelUI::ExistsInArchive(L"font.xml"), cached);
    VelUI::ShutdownResources();
  }
}

// A missing file and one cut to 5000 bytes must both give kArchiveOpenFailed, whether or not
// caching was asked for.
TEST_F(SkinLocation, ArchiveFileMissingOrDamaged) {
  ScratchDir dir(L"uizip");
  ASSERT_TRUE(WriteTextFile(dir / L"cut.zip", ArchiveBytes(L"deflated.zip").substr(0, 5000)));
  VelUI::SetResourcePath(dir.path() + L"\\");
  for (const wchar_t* name : {L"missing.zip", L"cut.zip"}) {
    for (bool cached : {true, false}) {
      VelUI::SetResourceZip(name, cached, L"");
      EXPECT_EQ(read_skin(L"font.xml").status, SkinReadStatus::kArchiveOpenFailed) << VelWideToUtf8(name);
      EXPECT_FALSE(VelUI::ExistsInArchive(L"font.xml")) << VelWideToUtf8(name);
      // Kept is what was asked for: the variant rule looks into the archive, and finds nothing.
      EXPECT_EQ(VelUI::IsResourceArchiveCached(), cached);
    }
  }
}
