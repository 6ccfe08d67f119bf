// velresources_test.cpp - the version resource as windres makes it and as the version API reads it
// from a written program; the manifest resource is the installer's manifest file.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "processrun.h"
#include "restestio.h"
#include "velmanifestres.h"
#include "velversioninfo.h"

namespace {

// The values velresources_test.rc gives windres.
CVelVersionFields Fields() {
  CVelVersionFields f;
  // A four-part version whose last part, 40000, still fits in 16 bits.
  f.version = "1.2.3.40000";
  f.productVersion = "1.2";
  f.companyName = "Tessaly Works";
  f.fileDescription = "Tessaly setup";
  f.legalCopyright = u8"\u00a9 2026 Tessaly Works \u2014 \u4e2d\u6587";
  f.originalFilename = "tessaly-setup.exe";
  f.productName = "Tessaly";
  return f;
}

// Looks up a value in string table 040904b0, the language 0x0409 and code page 1200 (0x04b0) that
// the Translation check confirms. A missing key returns "<missing>", so the failure shows as a
// mismatch instead of a null dereference.
std::wstring QueryString(const std::vector<uint8_t>& block, const std::wstring& key) {
  void* value = nullptr;
  UINT length = 0;
  std::wstring path = L"\\StringFileInfo\\040904b0\\" + key;
  if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || !value) return L"<missing>";
  return std::wstring(static_cast<const wchar_t*>(value));
}

TEST(VersionResource, IsByteForByteWhatWindresMakes) {
  CVelVersionResult r = VelVersionInfo(Fields());
  ASSERT_TRUE(r.ok) << r.message;
  // The reference is this test program's own version resource (type 16, id 1), compiled by
  // windres.
  std::vector<uint8_t> windres = ResourceBytes(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1));
  ASSERT_FALSE(windres.empty());
  EXPECT_EQ(r.bytes, windres);
}

TEST(VersionResource, TheVersionApiReadsItFromAWrittenProgram) {
  CVelVersionResult r = VelVersionInfo(Fields());
  ASSERT_TRUE(r.ok) << r.message;
  CVelResTree tree;
  // Language 1033 is 0x0409, the language that the string table name and the Translation value
  // carry.
  tree.types.push_back(CVelResType{CVelResKey::Id(16), {CVelResName{CVelResKey::Id(1), {CVelResLanguage{1033, 0, r.bytes}}}}});
  ASSERT_TRUE(WriteStubWith(tree, L"resversion.exe"));
  const std::wstring path = TestBinDir() + L"resversion.exe";

  DWORD handle = 0;
  // Returns 0 when the file has no version resource it can read.
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  ASSERT_NE(size, 0u);
  std::vector<uint8_t> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

  const struct { const wchar_t* key; const wchar_t* value; } strings[] = {
      {L"CompanyName", L"Tessaly Works"},
      {L"FileDescription", L"Tessaly setup"},
      {L"FileVersion", L"1.2.3.40000"},
      {L"LegalCopyright", L"\u00a9 2026 Tessaly Works \u2014 \u4e2d\u6587"},
      {L"OriginalFilename", L"tessaly-setup.exe"},
      {L"ProductName", L"Tessaly"},
      {L"ProductVersion", L"1.2"},
  };
  for (const auto& s : strings) EXPECT_EQ(QueryString(block, s.key), s.value) << s.key;

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // "1.2.3.40000" packs two parts per DWORD: MS = 1 << 16 | 2 = 0x00010002, and LS = 3 << 16 |
  // 40000 = 0x00030000 + 0x9C40 = 0x00039C40.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00039C40u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010002u);
  // "1.2" has no third or fourth part, so they count as 0.
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
  EXPECT_EQ(fixed->dwFileOS, DWORD(VOS_NT_WINDOWS32));
  EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0x0409);
  // 1200 is 0x04b0, the second half of the string table's name.
  EXPECT_EQ(translation[1], 1200);
}

TEST(VersionResource, RefusesMalformedValuesWithAMessage) {
  // The versions are refused for being empty, having five parts, having an empty part, having a
  // part above 65535, containing a non-digit or starting with a space. The company names are byte
  // sequences the encoder must refuse.
  const struct { const char* version; const char* company; } cases[] = {
      {"", "A"}, {"1.2.3.4.5", "A"}, {"1..2", "A"}, {"1.65536", "A"}, {"1.2a", "A"}, {" 1", "A"},
      {"1.2", "\xC3"}, {"1.2", "\xC0\xAF"}, {"1.2", "\xED\xA0\x80"},
  };
  for (const auto& c : cases) {
    CVelVersionFields f = Fields();
    f.version = c.version;
    f.productVersion.clear();
    f.companyName = c.company;
    CVelVersionResult r = VelVersionInfo(f);
    EXPECT_FALSE(r.ok) << c.version;
    EXPECT_FALSE(r.message.empty()) << c.version;
    EXPECT_TRUE(r.bytes.empty()) << c.version;
  }
  CVelVersionFields f = Fields();
  // A single part is accepted, so a version may have anywhere from one to four parts.
  f.version = "7";
  f.productVersion.clear();
  CVelVersionResult r = VelVersionInfo(f);
  ASSERT_TRUE(r.ok) << r.message;
}

TEST(ManifestResource, IsTheInstallersManifestFileAndTheWrittenProgramRuns) {
  std::vector<uint8_t> file = ReadBytes(TestBinDir() + L"velsetup.manifest");
  ASSERT_FALSE(file.empty());
  // The embedded text must equal the manifest file on disk byte for byte.
  EXPECT_EQ(std::string(file.begin(), file.end()), VelSetupManifestText());

  CVelResTree tree;
  // A manifest with id 1 and content 'x' already exists; afterwards there is still one type, and
  // the stored bytes are the file's, so the old manifest was replaced.
  tree.types.push_back(CVelResType{CVelResKey::Id(24), {CVelResName{CVelResKey::Id(1), {CVelResLanguage{0, 0, {'x'}}}}}});
  VelAddManifestResource(tree);
  ASSERT_EQ(tree.types.size(), 1u);
  ASSERT_TRUE(WriteStubWith(tree, L"resmanifest.exe"));
  const std::wstring path = TestBinDir() + L"resmanifest.exe";
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  std::vector<uint8_t> stored = ResourceBytes(module, MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
  FreeLibrary(module);
  EXPECT_EQ(stored, file);
  // Starting the written program shows the Windows loader accepts the manifest.
  ProcessResult run = RunProcess(L"\"" + path + L"\"");
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 42u);
}

// Each scope's level replaces the one attribute; the rest is the installer's manifest file, and the
// written program starts.
TEST(ManifestResource, CarriesTheExecutionLevelItIsGiven) {
  const std::string file = VelSetupManifestText();
  struct Case {
    VelExecutionLevel level;
    const char* attribute;
  };
  const Case cases[] = {
      {VelExecutionLevel::kRequireAdministrator, "level=\"requireAdministrator\""},
      {VelExecutionLevel::kAsInvoker, "level=\"asInvoker\""},
      {VelExecutionLevel::kHighestAvailable, "level=\"highestAvailable\""},
  };
  const std::string original = "level=\"requireAdministrator\"";
  for (const Case& c : cases) {
    CVelResTree tree;
    VelAddManifestResource(tree, c.level);
    ASSERT_EQ(tree.types.size(), 1u);
    const std::vector<uint8_t>& data = tree.types[0].names[0].languages[0].data;
    const std::string text(data.begin(), data.end());
    std::string expected = file;
    // The expected text is the file with its first requireAdministrator attribute swapped for the
    // case's attribute.
    expected.replace(expected.find(original), original.size(), c.attribute);
    EXPECT_EQ(text, expected) << c.attribute;
    // Together with the equality above, matching first and last positions mean the element appears
    // exactly once.
    EXPECT_EQ(text.find("requestedExecutionLevel"), text.rfind("requestedExecutionLevel")) << c.attribute;
    // Each case overwrites the same program name.
    ASSERT_TRUE(WriteStubWith(tree, L"reslevel.exe"));
    ProcessResult run = RunProcess(L"\"" + TestBinDir() + L"reslevel.exe\"");
    ASSERT_TRUE(run.started) << c.attribute;
    EXPECT_EQ(run.exitCode, 42u) << c.attribute;
  }
}

}  // namespace
