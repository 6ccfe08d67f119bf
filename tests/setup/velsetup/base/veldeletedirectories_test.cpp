// veldeletedirectories_test.cpp - recursive folder deletion: whole trees, patterns, long paths, links.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "veldeletedirectories.h"
#include "velpath.h"
#include "testfs.h"

// Builds nested folders, an empty folder and a read-only file, so deletion has to remove both
// empty folders and read-only files.
static void make_tree(const ScratchDir& dir) {
  MakeDirs(dir / L"root\\a\\b");
  MakeDirs(dir / L"root\\empty");
  WriteTextFile(dir / L"root\\top.txt", "1");
  WriteTextFile(dir / L"root\\a\\b\\deep.txt", "2");
  WriteTextFile(dir / L"root\\a\\ro.txt", "3");
  SetFileAttributesW((dir / L"root\\a\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
}

TEST(DeleteDirectories, RemovesWholeTreeAndStepsOutOfCurrentFolder) {
  ScratchDir dir(L"deltree");
  make_tree(dir);
  const std::wstring saved = VelCurrentDirectory();
  // Makes the folder being deleted the process's current folder. Windows will not remove a folder
  // that is some process's current folder, so the deleter must step out to the parent first, which
  // `now` checks.
  SetCurrentDirectoryW((dir / L"root").c_str());
  VelDeleteDirectories(dir / L"root");
  const std::wstring now = VelCurrentDirectory();
  // Restores the old current folder before any check runs, so later tests do not start inside the
  // scratch folder.
  SetCurrentDirectoryW(saved.c_str());
  EXPECT_FALSE(FileExists(dir / L"root"));
  EXPECT_EQ(now, dir.path());
}

TEST(DeleteDirectories, WildcardDeletesMatchingFilesOnly) {
  ScratchDir dir(L"delwild");
  MakeDirs(dir / L"f\\sub.tmp");
  WriteTextFile(dir / L"f\\a.tmp", "x");
  WriteTextFile(dir / L"f\\b.tmp", "x");
  WriteTextFile(dir / L"f\\keep.txt", "x");
  // The pattern removes only matching files; the folder f and keep.txt must stay.
  VelDeleteDirectories(dir / L"f\\*.tmp");
  EXPECT_FALSE(FileExists(dir / L"f\\a.tmp"));
  EXPECT_FALSE(FileExists(dir / L"f\\b.tmp"));
  EXPECT_TRUE(FileExists(dir / L"f\\keep.txt"));
  EXPECT_TRUE(FileExists(dir / L"f"));
}

TEST(DeleteDirectoriesEx, ReportsTheFileThatResistsAndDeletesTheRest) {
  ScratchDir dir(L"delex");
  make_tree(dir);
  const std::wstring locked = dir / L"root\\a\\b\\deep.txt";
  // A share mode of 0 opens the file exclusively, so deleting it fails with
  // ERROR_SHARING_VIOLATION for as long as the handle is open.
  HANDLE hold = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(hold, INVALID_HANDLE_VALUE);
  std::vector<std::pair<std::wstring, DWORD>> failures;
  VelDeleteDirectoriesEx(dir / L"root", [&](const std::wstring& path, DWORD err) {
    failures.emplace_back(path, err);
  });
  // Closed before the ASSERTs, which return early, so the file does not stay locked when the
  // scratch folder is removed.
  CloseHandle(hold);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].first, locked);
  EXPECT_EQ(failures[0].second, (DWORD)ERROR_SHARING_VIOLATION);
  EXPECT_TRUE(FileExists(locked));
  EXPECT_FALSE(FileExists(dir / L"root\\top.txt"));
  EXPECT_FALSE(FileExists(dir / L"root\\a\\ro.txt"));
  EXPECT_FALSE(FileExists(dir / L"root\\empty"));
}

TEST(DeleteDirectories, PathsBeyondTheClassicLimit) {
  ScratchDir dir(L"dellong");
  std::wstring deep = dir.path();
  // Adds 40-character folder names until the path passes 400 characters, well past MAX_PATH of
  // 260. Each level is created through VelLongPath because a plain path that long would fail.
  while (deep.size() < 400) {
    deep += L"\\" + std::wstring(40, L'd');
    ASSERT_TRUE(CreateDirectoryW(VelLongPath(deep).c_str(), nullptr)) << GetLastError();
  }
  WriteTextFile(VelLongPath(deep + L"\\f.txt"), "x");
  // One call on the top folder must remove all the levels below it.
  VelDeleteDirectories(dir / std::wstring(40, L'd'));
  EXPECT_FALSE(FileExists(dir / std::wstring(40, L'd')));
}

TEST(DeleteDirectories, NeverFollowsAFolderLink) {
  ScratchDir dir(L"dellink");
  MakeDirs(dir / L"target");
  WriteTextFile(dir / L"target\\precious.txt", "keep");
  MakeDirs(dir / L"tree");
  // Making a symbolic link can need a privilege or developer mode, so the test is skipped where
  // creation fails.
  if (!CreateSymbolicLinkW((dir / L"tree\\link").c_str(), (dir / L"target").c_str(),
                           SYMBOLIC_LINK_FLAG_DIRECTORY))
    GTEST_SKIP() << "folder links unavailable here (error " << GetLastError() << ")";
  VelDeleteDirectories(dir / L"tree");
  EXPECT_FALSE(FileExists(dir / L"tree"));
  // The link itself is removed with its tree, but the files in the folder it points to must
  // survive.
  EXPECT_TRUE(FileExists(dir / L"target\\precious.txt"));
}
