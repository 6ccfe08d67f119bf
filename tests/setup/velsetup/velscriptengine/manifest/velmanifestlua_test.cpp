// velmanifestlua_test.cpp - writing the manifest during an install and removing by it, through scripts.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "velstring.h"
#include "scriptcall.h"
#include "testfs.h"
#include "unixshell.h"

using V = ScriptValues;

// An install folder holding the user's own files next to what an install wrote.
class ManifestHost : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirs(dir_ / L"app\\docs");
    MakeDirs(dir_ / L"app\\plugins\\extra");
    for (const wchar_t* name : {L"app\\mine.txt", L"app\\docs\\notes.txt", L"outside.txt"})
      WriteTextFile(dir_ / name, "the user's");
    for (const wchar_t* name : {L"app\\Tessaly.exe", L"app\\docs\\help.chm", L"app\\plugins\\extra\\p.dll"})
      WriteTextFile(dir_ / name, "ours");
    ScriptCall("app = [[" + VelWideToUtf8(dir_ / L"app") + "]]");
    ScriptCall("failed = {}");
  }
  bool Present(const wchar_t* name) const { return FileExists(dir_ / name); }
  V Write(bool created) {
    return ScriptCall(std::string("Lua_WriteInstallManifest(app, ") + (created ? "true" : "false") +
                      ", {app .. [[\\Tessaly.exe]], app .. [[\\docs\\help.chm]], app .. [[\\plugins\\extra\\p.dll]],"
                      " [[C:\\elsewhere\\x.dll]]})");
  }
  V Remove() {
    return ScriptCall(
        "Lua_RemoveInstalledFiles(app, {'Tessaly.exe', '..\\\\outside.txt', 'docs'},"
        " function(path, code) failed[#failed + 1] = path end)");
  }

  ScratchDir dir_{L"manifest"};
};

TEST_F(ManifestHost, RemovesWhatTheInstallWroteAndLeavesTheUsersFiles) {
  ASSERT_EQ(Write(false), V{"true"});
  EXPECT_EQ(Remove(), (V{"true", "false"}));
  for (const wchar_t* gone : {L"app\\Tessaly.exe", L"app\\docs\\help.chm", L"app\\plugins", L"app\\Uninst.manifest"})
    EXPECT_FALSE(Present(gone)) << VelWideToUtf8(gone);
  for (const wchar_t* kept : {L"app\\mine.txt", L"app\\docs\\notes.txt", L"outside.txt"})
    EXPECT_TRUE(Present(kept)) << VelWideToUtf8(kept);
  EXPECT_EQ(ScriptCall("#failed"), V{"0"});
}

TEST_F(ManifestHost, TheFolderIsTheInstallsWhenItMadeItOrAnEarlierInstallDid) {
  ASSERT_EQ(Write(true), V{"true"});
  // An upgrade finds the folder there, but the first install made it.
  ASSERT_EQ(Write(false), V{"true"});
  EXPECT_EQ(Remove(), (V{"true", "true"}));
  EXPECT_TRUE(Present(L"app\\mine.txt")) << "the tree is the caller's to take";
}

TEST_F(ManifestHost, WithoutAReadableManifestOnlyKnownNamesGo) {
  const std::string tampered = "velsetup install manifest 1\r\ncreated-folder yes\r\nfile ..\\outside.txt\r\n";
  for (const std::string* text : {static_cast<const std::string*>(nullptr), &tampered}) {
    SetUp();
    if (text) WriteTextFile(dir_ / L"app\\Uninst.manifest", *text);
    EXPECT_EQ(Remove(), (V{"false", "false"}));
    EXPECT_FALSE(Present(L"app\\Tessaly.exe"));
    // A name with a folder step, or a folder, is no product file name.
    for (const wchar_t* kept : {L"outside.txt", L"app\\docs\\help.chm", L"app\\plugins\\extra\\p.dll", L"app\\mine.txt"})
      EXPECT_TRUE(Present(kept)) << VelWideToUtf8(kept);
  }
}

TEST_F(ManifestHost, AFileThatCannotBeDeletedGoesToTheCallback) {
  ASSERT_EQ(Write(false), V{"true"});
  HANDLE held = CreateFileW((dir_ / L"app\\Tessaly.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Remove(), (V{"true", "false"}));
  CloseHandle(held);
  EXPECT_EQ(ScriptCall("failed[1]"), V{Quoted(dir_ / L"app\\Tessaly.exe")});
  EXPECT_FALSE(Present(L"app\\docs\\help.chm"));
}

// A user who could write into the install folder swaps a listed folder for a link to somewhere
// else (a junction on Windows; under Wine a Unix symbolic link, which Wine shows as one): the
// elevated uninstall removes what is listed below the folder, never what the link reaches.
TEST_F(ManifestHost, PlantedLinkBelowTheFolderIsNotFollowed) {
  ASSERT_EQ(Write(false), V{"true"});
  MakeDirs(dir_ / L"victim\\extra");
  for (const wchar_t* name : {L"victim\\help.chm", L"victim\\extra\\p.dll"}) WriteTextFile(dir_ / name, "not ours");
  DeleteFileW((dir_ / L"app\\docs\\help.chm").c_str());
  DeleteFileW((dir_ / L"app\\docs\\notes.txt").c_str());
  ASSERT_TRUE(RemoveDirectoryW((dir_ / L"app\\docs").c_str()));
  if (!MakeUnixSymlink(dir_ / L"victim", dir_ / L"app\\docs")) GTEST_SKIP() << "no Unix symbolic link could be made";
  ASSERT_TRUE(Present(L"app\\docs\\help.chm"));  // reached through the link
  EXPECT_EQ(Remove(), (V{"true", "false"}));
  EXPECT_TRUE(Present(L"victim\\help.chm"));
  EXPECT_TRUE(Present(L"victim\\extra\\p.dll"));
  EXPECT_FALSE(Present(L"app\\Tessaly.exe"));
  EXPECT_FALSE(Present(L"app\\plugins\\extra\\p.dll"));
}

// Version 2 drops help.chm and the plugins folder and adds readme.txt; the user's own files stay.
TEST_F(ManifestHost, AnUpgradeRemovesWhatTheOldVersionListedAndTheNewOneDidNotWrite) {
  ASSERT_EQ(Write(false), V{"true"});
  MakeDirs(dir_ / L"app\\plugins\\mine");
  WriteTextFile(dir_ / L"app\\plugins\\mine\\settings.ini", "the user's");
  WriteTextFile(dir_ / L"app\\readme.txt", "new");
  EXPECT_EQ(ScriptCall("Lua_ReplaceInstallManifest(app, false, {app .. [[\\TESSALY.exe]], app .. [[\\readme.txt]]})"),
            (V{"true", "2"}));
  for (const wchar_t* gone : {L"app\\docs\\help.chm", L"app\\plugins\\extra"})
    EXPECT_FALSE(Present(gone)) << VelWideToUtf8(gone);
  for (const wchar_t* kept : {L"app\\Tessaly.exe", L"app\\readme.txt", L"app\\mine.txt", L"app\\docs\\notes.txt",
                              L"app\\plugins\\mine\\settings.ini", L"outside.txt"})
    EXPECT_TRUE(Present(kept)) << VelWideToUtf8(kept);
  // The manifest now lists version 2 only: an uninstall leaves the user's files and nothing of ours.
  EXPECT_EQ(Remove(), (V{"true", "false"}));
  for (const wchar_t* gone : {L"app\\Tessaly.exe", L"app\\readme.txt", L"app\\Uninst.manifest"})
    EXPECT_FALSE(Present(gone)) << VelWideToUtf8(gone);
  for (const wchar_t* kept : {L"app\\mine.txt", L"app\\docs\\notes.txt", L"app\\plugins\\mine\\settings.ini"})
    EXPECT_TRUE(Present(kept)) << VelWideToUtf8(kept);
}

TEST_F(ManifestHost, ARepairRemovesNothingAndTheCreatedFlagIsKept) {
  ASSERT_EQ(Write(true), V{"true"});
  const std::string all =
      "{app .. [[\\Tessaly.exe]], app .. [[\\docs\\help.chm]], app .. [[\\plugins\\extra\\p.dll]]}";
  EXPECT_EQ(ScriptCall("Lua_ReplaceInstallManifest(app, false, " + all + ")"), (V{"true", "0"}));
  EXPECT_TRUE(Present(L"app\\plugins\\extra\\p.dll"));
  EXPECT_EQ(Remove(), (V{"true", "true"}));
}

TEST_F(ManifestHost, AFirstInstallWritesTheManifestAndAnOldFileThatStaysStaysListed) {
  EXPECT_EQ(ScriptCall("Lua_ReplaceInstallManifest(app, true, {app .. [[\\docs\\help.chm]]})"), (V{"true", "0"}));
  EXPECT_TRUE(Present(L"app\\Tessaly.exe")) << "never listed";
  ASSERT_EQ(Write(false), V{"true"});
  HANDLE held =
      CreateFileW((dir_ / L"app\\plugins\\extra\\p.dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ScriptCall("Lua_ReplaceInstallManifest(app, false, {})"), (V{"true", "2"}));
  CloseHandle(held);
  EXPECT_TRUE(Present(L"app\\plugins\\extra\\p.dll"));
  EXPECT_EQ(Remove(), (V{"true", "true"}));
  EXPECT_FALSE(Present(L"app\\plugins\\extra\\p.dll")) << "the held file stayed listed";
}

TEST_F(ManifestHost, InstalledSizeIsTheListedFilesInKibRoundedUp) {
  const struct {
    size_t exeBytes;
    const char* kib;
  } kCases[] = {{0, "1"}, {1024 - 8, "1"}, {1024 - 7, "2"}, {5 * 1024 * 1024, "5121"}};
  EXPECT_EQ(ScriptCall("Lua_InstalledSize(app)"), V{"0"}) << "no manifest yet";
  ASSERT_EQ(Write(false), V{"true"});
  WriteTextFile(dir_ / L"app\\mine.txt", std::string(100000, 'u'));  // the user's: not counted
  for (const auto& c : kCases) {
    // help.chm and p.dll hold "ours": 8 bytes besides the program.
    WriteTextFile(dir_ / L"app\\Tessaly.exe", std::string(c.exeBytes, 'x'));
    EXPECT_EQ(ScriptCall("Lua_InstalledSize(app)"), V{c.kib}) << c.exeBytes;
  }
}
