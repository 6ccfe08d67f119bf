// velextract_safety_test.cpp - extraction on a full disk, through planted links, and over read-only files.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "veldeletedirectories.h"
#include "velhandle.h"
#include "velnoreparse.h"
#include "velpath.h"
#include "velscriptengine.h"
#include "velstring.h"
#include "processrun.h"
#include "scriptcall.h"
#include "testfs.h"
#include "unixshell.h"

static CVelScriptEngine* engine() { return CVelScriptEngine::Instance(); }

static bool uncompress(const std::string& args) {
  EXPECT_TRUE(RunScriptOk("result = Lua_UnCompress7z(" + args + ")"));
  return engine()->GetGlobalBool("result");
}

// A real full disk: a 1 MiB tmpfs as drive R: (the suite runs as root). The payload's first file
// is 1.1 MB, so its write fails part-way; the part written must not stay behind unrecorded.
TEST(ExtractSafety, FullDiskLeavesNoPartialFile) {
  UnixDrive drive(L'r', 1);
  if (!drive.Ready()) GTEST_SKIP() << drive.Why();
  const std::wstring dest = L"R:\\dest";
  ASSERT_TRUE(CreateDirectoryW(dest.c_str(), nullptr));
  engine()->SetGlobalString("full_dest", dest);
  RunScriptOk("files = {}");
  EXPECT_FALSE(uncompress("'STREAM_LZMA2.7Z', full_dest, false, function(p) files[#files + 1] = p end"));
  EXPECT_EQ(FolderNames(dest), std::vector<std::wstring>{});
  EXPECT_TRUE(RunScriptOk("assert(#files == 0)"));
}

// A junction or link below the destination is never followed: Wine turns a Unix symbolic link in
// its drives into exactly that (it cannot make a junction: FSCTL_SET_REPARSE_POINT fails and
// CreateSymbolicLinkW makes nothing), so the planted folder is one made from the Unix side.
TEST(ExtractSafety, PlantedLinkBelowTheDestinationIsNotFollowed) {
  ScratchDir scratch(L"plant");
  const std::wstring dest = scratch / L"dest";
  const std::wstring elsewhere = scratch / L"elsewhere";
  ASSERT_TRUE(CreateDirectoryW(dest.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(elsewhere.c_str(), nullptr));
  if (!MakeUnixSymlink(elsewhere, dest + L"\\a")) GTEST_SKIP() << "no Unix symbolic link could be made here";
  ASSERT_NE(GetFileAttributesW((dest + L"\\a").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  engine()->SetGlobalString("plant_dest", dest);
  EXPECT_FALSE(uncompress("'TREE.7Z', plant_dest"));  // the tree has a\b\c.txt and a\d.txt
  EXPECT_EQ(FolderNames(elsewhere), std::vector<std::wstring>{});
}

// The decision itself, over what a handle's final path says.
TEST(ExtractSafety, FinalPathOfAStep) {
  struct Case {
    const wchar_t* folder;
    const wchar_t* name;
    const wchar_t* final;
    bool plain;
  } cases[] = {
      {L"\\\\?\\C:\\dest", L"a", L"\\\\?\\C:\\dest\\a", true},
      {L"\\\\?\\C:\\dest\\", L"a", L"\\\\?\\C:\\dest\\a", true},
      {L"\\\\?\\C:\\dest", L"A", L"\\\\?\\c:\\DEST\\a", true},
      {L"\\\\?\\C:\\dest", L"a", L"\\\\?\\C:\\Windows\\System32", false},
      {L"\\\\?\\C:\\dest", L"a", L"\\\\?\\Z:\\tmp\\elsewhere", false},
      {L"\\\\?\\C:\\dest", L"a", L"\\\\?\\C:\\dest\\a\\b", false},
      {L"\\\\?\\C:\\dest", L"a", L"\\\\?\\C:\\dest\\ab", false},
      {L"", L"a", L"\\\\?\\C:\\dest\\a", false},
      {L"\\\\?\\C:\\dest", L"a", L"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(VelIsFinalPathOfStep(c.folder, c.name, c.final), c.plain) << c.final;
  EXPECT_TRUE(VelIsPlainObject(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_TRUE(VelIsPlainObject(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(VelIsPlainObject(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  EXPECT_FALSE(VelIsPlainObject(FILE_ATTRIBUTE_REPARSE_POINT));
}

// The read-only retry at a path beyond 260 characters while another program holds the folder above
// without sharing it (so it cannot be opened for traversal): the file asked for is the one written.
// The retry once reused a cached path pointer that the folder's second open attempt had overwritten
// with the folder's own path, and tried to overwrite the folder.
TEST(ExtractSafety, ReadOnlyRetryWritesTheFileAskedFor) {
  ScratchDir scratch(L"retry");
  std::wstring dest = scratch / L"dest";
  ASSERT_TRUE(CreateDirectoryW(dest.c_str(), nullptr));
  for (wchar_t c : {L'p', L'q', L'r', L's'}) {
    dest += L"\\" + std::wstring(60, c);
    ASSERT_TRUE(CreateDirectoryW(VelLongPath(dest).c_str(), nullptr));
  }
  const std::wstring ro = VelJoinPath(dest, L"ro.txt");
  ASSERT_TRUE(WriteTextFile(VelLongPath(ro), "old"));
  ASSERT_TRUE(SetFileAttributesW(VelLongPath(ro).c_str(), FILE_ATTRIBUTE_READONLY));
  engine()->SetGlobalString("retry_dest", dest);
  UniqueFileHandle held(CreateFileW(VelLongPath(dest).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  ASSERT_TRUE(held);
  EXPECT_TRUE(uncompress("'TREE.7Z', retry_dest"));
  held.reset();
  EXPECT_EQ(ReadTextFile(VelLongPath(ro)), "read-only entry\n");
  EXPECT_NE(GetFileAttributesW(VelLongPath(dest).c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  VelDeleteDirectories(scratch.path());
}
