// velmanifest_test.cpp - the install manifest's text form and path rule, without files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "velmanifest.h"

using Strings = std::vector<std::string>;

// Passing the data pointer and the size, not a C string, lets embedded NUL bytes (as in the last
// refusal case below) reach the parser instead of ending the text there.
static VelManifestResult parse(const std::string& text, VelManifest& m) {
  return VelParseManifest(text.data(), text.size(), m);
}

// The accepted cases are relative, backslash-separated names, including non-ASCII ones. The
// refused cases cover empty names, dot steps, leading, trailing or doubled backslashes, drive
// letters, any colon, forward slashes, a step ending in a dot or a space, wildcards and control
// characters.
TEST(Manifest, PathRule) {
  struct Case {
    const char* path;
    bool safe;
  } cases[] = {
      {"a.exe", true},          {"sub\\deep\\a.dll", true}, {"名字\\文件.txt", true},  {"", false},
      {"..", false},            {".", false},               {"sub\\..\\..\\x", false}, {"\\x", false},
      {"x\\", false},           {"a\\\\b", false},          {"C:\\x", false},          {"C:x", false},
      {"a.txt:stream", false},  {"a/b", false},             {"a.", false},             {"a \\b", false},
      {"sub\\.. \\x", false},   {"a*", false},              {"line\nbreak", false},    {"..\\outside.txt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(VelManifestPathIsSafe(c.path), c.safe) << c.path;
}

// Each added file records its parent folders once, compared without case, in order of first
// appearance. "a\\b\\c.dll" adds "a" and "a\\b", while "A\\B\\d.dll" adds none. A refused path
// changes neither list.
TEST(Manifest, FilesBringTheirFoldersAndRoundTrip) {
  VelManifest m;
  m.createdFolder = true;
  EXPECT_TRUE(VelManifestAddFile(m, "a\\b\\c.dll"));
  EXPECT_TRUE(VelManifestAddFile(m, "A\\B\\d.dll"));  // same folders in another case
  EXPECT_TRUE(VelManifestAddFile(m, "top.exe"));
  EXPECT_FALSE(VelManifestAddFile(m, "..\\evil.exe"));
  EXPECT_TRUE(VelManifestAddFolder(m, "log"));
  EXPECT_EQ(m.files, (Strings{"a\\b\\c.dll", "A\\B\\d.dll", "top.exe"}));
  EXPECT_EQ(m.folders, (Strings{"a", "a\\b", "log"}));
  // Deeper folders come before their parents, so a parent is emptied before it is removed; "a" and
  // "log" share a depth and keep their recorded order.
  EXPECT_EQ(VelManifestFoldersDeepestFirst(m), (Strings{"a\\b", "a", "log"}));

  VelManifest back;
  const std::string text = VelFormatManifest(m);
  ASSERT_TRUE(parse(text, back)) << text;
  EXPECT_TRUE(back.createdFolder);
  EXPECT_EQ(back.files, m.files);
  EXPECT_EQ(back.folders, m.folders);
}

// The merge keeps the current files first and appends earlier ones unless the same name is already
// there in any case, so "Shared.exe" is dropped. createdFolder ends true if either manifest had
// it.
TEST(Manifest, AnEarlierInstallStaysRecorded) {
  VelManifest earlier, now;
  earlier.createdFolder = true;
  VelManifestAddFile(earlier, "old.dll");
  VelManifestAddFile(earlier, "Shared.exe");
  VelManifestAddFile(now, "shared.exe");
  VelManifestAddFile(now, "new\\x.dll");
  VelManifestMerge(now, earlier);
  EXPECT_TRUE(now.createdFolder) << "an upgrade finds the folder that the first install made";
  EXPECT_EQ(now.files, (Strings{"shared.exe", "new\\x.dll", "old.dll"}));
  EXPECT_EQ(now.folders, (Strings{"new"}));
}

// Each refusal reports the byte offset where the offending line starts. "created-folder no\r\n" is
// 19 bytes and "created-folder yes\r\n" is 20. A missing line is reported at the end of the text.
TEST(Manifest, TextThatIsNoWholeManifestIsRefused) {
  const std::string head = "velsetup install manifest 1\r\n";
  struct Case {
    std::string text;
    VelManifestStatus status;
    size_t offset;
  } cases[] = {
      {"", VelManifestStatus::kNoHeader, 0},
      {"velsetup install manifest 2\r\ncreated-folder no\r\n", VelManifestStatus::kNoHeader, 0},
      {head, VelManifestStatus::kBadLine, head.size()},  // no folder line: cut short
      {head + "created-folder yes\r\nfile ..\\..\\Windows\\x.dll\r\n", VelManifestStatus::kBadPath, head.size() + 20},
      {head + "created-folder maybe\r\n", VelManifestStatus::kBadLine, head.size()},
      {head + "created-folder no\r\ncreated-folder yes\r\n", VelManifestStatus::kBadLine, head.size() + 19},
      {head + "created-folder no\r\nremove C:\\\r\n", VelManifestStatus::kBadLine, head.size() + 19},
      {head + "created-folder no\r\nfolder C:\\Users\r\n", VelManifestStatus::kBadPath, head.size() + 19},
      {head + "created-folder no\r\n" + std::string("file a\0b\r\n", 10), VelManifestStatus::kBadPath, head.size() + 19},
  };
  for (const Case& c : cases) {
    VelManifest m;
    // A leftover entry must be gone after a failed parse, so a refusal leaves the manifest empty
    // rather than half-filled.
    m.files.push_back("stale");
    const VelManifestResult r = parse(c.text, m);
    EXPECT_EQ(r.status, c.status) << c.text;
    EXPECT_EQ(r.offset, c.offset) << c.text;
    EXPECT_TRUE(m.files.empty() && m.folders.empty() && !m.createdFolder) << c.text;
  }
  VelManifest m;
  EXPECT_TRUE(parse(head + "created-folder no\nfile a.exe\n\nfolder f", m)) << "LF lines, blank lines, no last break";
  EXPECT_EQ(m.files, (Strings{"a.exe"}));
  EXPECT_EQ(m.folders, (Strings{"f"}));
}

// Over a million distinct lines fit under the size limit; each must not be compared with every
// earlier one (that took over an hour), neither in the parse nor in the merge of the upgrade.
TEST(Manifest, AManifestAtTheSizeLimitReadsAndMergesInSeconds) {
  std::string text = "velsetup install manifest 1\r\ncreated-folder no\r\n";
  const size_t lineSize = 17;
  // Each line is 17 bytes ("file " 5, name 10, CRLF 2). Subtracting one line leaves room for the
  // duplicate added after the loop, so the whole text stays within kVelManifestLimit.
  const size_t lines = (kVelManifestLimit - text.size()) / lineSize - 1;
  for (size_t i = 0; i < lines; ++i) {
    char line[32];
    // Padding to seven digits keeps every name at 10 bytes, so each line matches lineSize exactly.
    std::snprintf(line, sizeof line, "file f%07u.d\r\n", static_cast<unsigned>(i));
    text += line;
  }
  text += "file F0000000.D\r\n";  // the first file again, in another case
  ASSERT_LE(text.size(), kVelManifestLimit);
  VelManifest earlier;
  ASSERT_TRUE(parse(text, earlier));
  ASSERT_EQ(earlier.files.size(), lines);
  VelManifest now;
  // "now" starts with F0000001.D. The merge then appends every earlier file except f0000001.d,
  // giving 1 + lines - 1 = lines entries, with f0000000.d at index 1.
  VelManifestAddFile(now, "F0000001.D");
  VelManifestMerge(now, earlier);
  EXPECT_EQ(now.files.size(), lines);
  EXPECT_EQ(now.files[1], "f0000000.d");
}
