// velextract_test.cpp - Lua_UnCompress7z and Lua_ExtractResource over the payload resources of this program.
#include <gtest/gtest.h>
#include <windows.h>

#include <lua.hpp>

#include <algorithm>
#include <vector>

#include "velstring.h"
#include "veldeletedirectories.h"
#include "velhandle.h"
#include "velpath.h"
#include "velscriptengine.h"
#include "processrun.h"
#include "scriptcall.h"
#include "testfs.h"

static CVelScriptEngine* engine() { return CVelScriptEngine::Instance(); }

// ASSERT_TRUE in a void helper returns only from this helper, not from the calling test. After a
// failed script the test goes on and reads whatever globals are left, so later expectations fail
// as well.
static void run(const std::string& code) { ASSERT_TRUE(RunScriptOk(code)); }

// Calls Lua_UnCompress7z with a script argument list ("dest" is the global set beforehand).
static bool uncompress(const std::string& args) {
  // The script stores both the return value and its Lua type. A nil or non-boolean return is then
  // reported as a type mismatch, instead of being silently read as false by GetGlobalBool.
  run("result = Lua_UnCompress7z(" + args + ") result_type = type(result)");
  EXPECT_EQ(engine()->GetGlobalString("result_type"), L"boolean") << args;
  return engine()->GetGlobalBool("result");
}

// The trailing backslash lets fixture names be appended directly, as in fixtures() + L"tree.7z".
static std::wstring fixtures() { return TestBinDir() + L"extract_fixtures\\"; }
// The path goes through VelLongPath, so files under kLongName or a destination deeper than 260
// characters can still be read.
static std::string read_file(const std::wstring& path) { return ReadTextFile(VelLongPath(path)); }
static DWORD attributes(const std::wstring& path) { return GetFileAttributesW(VelLongPath(path).c_str()); }

// The result is the 64-bit count of 100 ns ticks since 1601 that FILETIME holds. The call's result
// is not checked, so a missing file yields 0 from the zeroed struct and never equals kFixedTime.
static ULONGLONG write_time(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  GetFileAttributesExW(VelLongPath(path).c_str(), GetFileExInfoStandard, &data);
  return (ULONGLONG(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

// 2001-02-03 04:05:06 UTC, the time of every fixture file.
constexpr ULONGLONG kFixedTime = (981173106ULL + 11644473600ULL) * 10000000ULL;

// Each "long_" part is 5 + 60 = 65 characters and the last is 5 + 60 + 4 = 69. With three
// separators that makes 267 characters, so this relative name alone is longer than 260.
static const std::wstring kLongName = L"long_" + std::wstring(60, L'x') + L"\\long_" + std::wstring(60, L'y') +
                                      L"\\long_" + std::wstring(60, L'z') + L"\\deep_" + std::wstring(60, L'w') +
                                      L".txt";

// The files of the tree fixture, relative, with their contents.
static const std::vector<std::pair<std::wstring, std::string>> kTreeFiles = {
    {L"a\\b\\c.txt", "nested file\n"},  {L"a\\d.txt", "second in its folder\n"},
    {L"empty.txt", ""},                 {L"readme.txt", "top level\n"},
    {L"ro.txt", "read-only entry\n"},   {L"中文\\说明.txt", "说明\n"},
    {kLongName, "far down\n"},
};

// A scratch folder with "dest" inside, published to scripts as the global "dest". The engine's tree
// deletion clears it first: it also removes paths longer than 260 characters.
class ExtractDir {
 public:
  // CreateDirectoryW's result is ignored. Publishing "dest" here means each new ExtractDir
  // redirects every later script that names the global dest.
  ExtractDir() : scratch_(L"extract") {
    dest_ = scratch_ / L"dest";
    CreateDirectoryW(dest_.c_str(), nullptr);
    engine()->SetGlobalString("dest", dest_);
  }
  ~ExtractDir() { VelDeleteDirectories(scratch_.path()); }
  const std::wstring& dest() const { return dest_; }
  // Joins onto dest, not the scratch folder, so test names stay relative to where extraction
  // writes.
  std::wstring operator/(const std::wstring& name) const { return VelJoinPath(dest_, name); }
  // The entries directly inside the scratch folder. Tests expect exactly {"dest"}, proving nothing
  // was written beside the destination.
  std::vector<std::wstring> Outside() const { return FolderNames(scratch_.path()); }
  const std::wstring& scratch() const { return scratch_.path(); }

 private:
  ScratchDir scratch_;
  std::wstring dest_;
};

// An empty or unreadable first file gives false, so two missing files never count as identical.
static bool same_bytes(const std::wstring& a, const std::wstring& b) {
  const std::string left = read_file(a);
  return !left.empty() && left == read_file(b);
}

TEST(UnCompress7z, WritesFoldersFilesTimesAttributesAndReportsEachFile) {
  ExtractDir dir;
  run("files = {}");
  // The mixed-case name still finds the resource. false selects resource mode, and the fourth
  // argument is called once per written file with its full path.
  ASSERT_TRUE(uncompress("'Tree.7z', dest, false, function(p) files[#files + 1] = p end"));
  std::vector<std::wstring> expected;
  for (const auto& file : kTreeFiles) {
    const std::wstring path = dir / file.first;
    expected.push_back(path);
    EXPECT_EQ(read_file(path), file.second) << path;
    EXPECT_EQ(write_time(path), kFixedTime) << path;
    // Every entry except ro.txt must carry exactly FILE_ATTRIBUTE_ARCHIVE, with no hidden or
    // read-only bit left over.
    const DWORD want = file.first == L"ro.txt" ? FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE : FILE_ATTRIBUTE_ARCHIVE;
    EXPECT_EQ(attributes(path), want) << path;
  }
  // Folders are checked only for the directory bit, since nothing else about their attributes is
  // asserted.
  for (const wchar_t* folder : {L"a", L"a\\b", L"中文"})
    EXPECT_TRUE(attributes(dir / folder) & FILE_ATTRIBUTE_DIRECTORY) << folder;

  run("file_list = table.concat(files, '|')");
  std::wstring list = engine()->GetGlobalString("file_list");
  std::vector<std::wstring> reported;
  // The <= bound makes an empty list yield one empty string rather than nothing, so a run that
  // never called the callback still mismatches expected.
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(L'|', start);
    if (end == std::wstring::npos) end = list.size();
    reported.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  // Both lists are sorted because this test checks the set of reported files, not the order the
  // callback saw them in.
  std::sort(expected.begin(), expected.end());
  std::sort(reported.begin(), reported.end());
  EXPECT_EQ(reported, expected);  // full paths with "\" throughout, files only
}

// What a new file reports after SetFileAttributesW(value) here (Wine shows every file as "archive").
static DWORD as_set(const std::wstring& folder, DWORD value) {
  // The probe sits in the scratch folder, so it never shows up among the files the tests list
  // inside dest.
  const std::wstring probe = VelJoinPath(folder, L"attribute_probe");
  WriteTextFile(probe, "x");
  SetFileAttributesW(probe.c_str(), value);
  const DWORD result = attributes(probe);
  // The read-only bit is cleared first, since a read-only file would block DeleteFileW and leave
  // the probe behind.
  SetFileAttributesW(probe.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(probe.c_str());
  return result;
}

TEST(UnCompress7z, OverwritesExistingReadOnlyAndHiddenFiles) {
  ExtractDir dir;
  ASSERT_TRUE(WriteTextFile(dir / L"ro.txt", "old"));
  ASSERT_TRUE(WriteTextFile(dir / L"readme.txt", "old"));
  // readme.txt is made hidden as well as read-only; extraction must write through both bits.
  SetFileAttributesW((dir / L"ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  SetFileAttributesW((dir / L"readme.txt").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(uncompress("'TREE.7Z', dest"));
  EXPECT_EQ(read_file(dir / L"ro.txt"), "read-only entry\n");
  EXPECT_EQ(attributes(dir / L"ro.txt"), DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(read_file(dir / L"readme.txt"), "top level\n");
  // The old hidden bit must be gone. The expectation goes through as_set so it matches whatever
  // this file system reports for a plain archive file.
  EXPECT_EQ(attributes(dir / L"readme.txt"), as_set(dir.scratch(), FILE_ATTRIBUTE_ARCHIVE));
}

TEST(UnCompress7z, AppliesStoredAttributesAndTimes) {
  ExtractDir dir;
  ASSERT_TRUE(uncompress("'ATTRS.7Z', dest"));
  const DWORD a = FILE_ATTRIBUTE_ARCHIVE, none = INVALID_FILE_ATTRIBUTES;
  struct Case {
    const wchar_t* name;
    DWORD applied;  // the value SetFileAttributesW gets, or none
    bool timed;
  } cases[] = {
      {L"plain.txt", a, true},
      {L"hidden.txt", a | FILE_ATTRIBUTE_HIDDEN, true},
      {L"readonly.txt", a | FILE_ATTRIBUTE_READONLY, true},
      {L"normal.txt", FILE_ATTRIBUTE_NORMAL, true},
      {L"zero.txt", 0, true},
      {L"system.txt", a | FILE_ATTRIBUTE_SYSTEM, true},
      {L"unix.txt", a | FILE_ATTRIBUTE_READONLY, true},  // the Unix mode in the high half is not one
      {L"untimed.txt", none, false},
      {L"empty.txt", a | FILE_ATTRIBUTE_HIDDEN, true},
  };
  for (const Case& c : cases) {
    // For the entry whose attributes are never applied, the expectation is what a freshly written
    // file reports. Every other entry is compared with the probe given the same value, so platform
    // differences cancel out.
    const DWORD expected = c.applied == none ? as_set(dir.scratch(), a) : as_set(dir.scratch(), c.applied);
    EXPECT_EQ(attributes(dir / c.name), expected) << c.name;
    // untimed.txt must not carry the fixture time; all other entries must carry it exactly.
    EXPECT_EQ(write_time(dir / c.name) == kFixedTime, c.timed) << c.name;
  }
  EXPECT_EQ(read_file(dir / L"plain.txt"), "plain\n");
  EXPECT_EQ(read_file(dir / L"empty.txt"), "");
  // The archive also holds a folder entry named "dir", which must come out as a directory.
  EXPECT_TRUE(attributes(dir / L"dir") & FILE_ATTRIBUTE_DIRECTORY);
}

// The file the lock tests hold open: readable by nobody else, but it may be renamed.
static UniqueFileHandle g_lock;

// Registered into Lua so an error callback can release the lock before the extractor retries. The
// lua_State is never used, which is why the test also calls it with nullptr.
static int t_unlock(lua_State*) {
  g_lock.reset();
  return 0;
}

// Renames the path to path + ".old" and returns MoveFileW's success to the script. The rename
// works while the lock is held only because that handle shares delete access.
static int t_move_aside(lua_State* L) {
  const std::wstring path = VelUtf8ToWide(luaL_checkstring(L, 1));
  lua_pushboolean(L, MoveFileW(path.c_str(), (path + L".old").c_str()));
  return 1;
}

TEST(UnCompress7z, LockedFileFollowsTheErrorCallback) {
  {
    // Both functions are registered on the raw lua_State while the engine's Guard is held.
    CVelScriptEngine::Guard guard(engine());
    lua_register(engine()->State(), "t_unlock", t_unlock);
    lua_register(engine()->State(), "t_move_aside", t_move_aside);
  }
  // This is the shared head of every error callback. It counts calls and records the last path and
  // error code; each case appends its own body and the closing "end".
  const std::string count = "function(p, e) calls = calls + 1 last_path = p last_code = e ";
  struct Case {
    const char* label;
    std::string onError;
    bool result;
    int calls;
    const char* content;  // of the locked entry afterwards
  } cases[] = {
      {"moved aside, then retried", count + "t_move_aside(p) return 0 end", true, 1, "nested file\n"},
      {"skipped", count + "return 1 end", true, 1, "old"},
      {"nothing returned: one retry", count + "t_unlock() end", true, 1, "nested file\n"},
      {"text returned counts as 0", count + "t_unlock() return 'later' end", true, 1, "nested file\n"},
      {"nothing returned, still locked: no second retry", count + "end", false, 1, "old"},
      {"stop", count + "return 2 end", false, 1, "old"},
      {"no error callback", "nil", false, 0, "old"},
  };
  for (const Case& c : cases) {
    ExtractDir dir;
    const std::wstring locked = dir / L"a\\b\\c.txt";
    MakeDirs(dir / L"a\\b");
    ASSERT_TRUE(WriteTextFile(locked, "old"));
    // With GENERIC_READ and only FILE_SHARE_DELETE, any other open of the file fails with
    // ERROR_SHARING_VIOLATION, yet renaming it is still allowed.
    g_lock.reset(CreateFileW(locked.c_str(), GENERIC_READ, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(g_lock);
    run("calls = 0 last_path = nil last_code = nil");
    // nil mode selects a resource and nil skips the per-file callback; the case's error callback
    // is the fifth argument.
    EXPECT_EQ(uncompress("'TREE.7Z', dest, nil, nil, " + c.onError), c.result) << c.label;
    // The lock is released after each case so the ExtractDir destructor can delete the folder.
    t_unlock(nullptr);
    EXPECT_EQ(engine()->GetGlobalNumber("calls"), c.calls) << c.label;
    EXPECT_EQ(read_file(locked), c.content) << c.label;
    // Path and code are checked only in cases where the callback actually ran.
    if (c.calls) {
      EXPECT_EQ(engine()->GetGlobalString("last_path"), locked) << c.label;
      EXPECT_EQ(engine()->GetGlobalNumber("last_code"), ERROR_SHARING_VIOLATION) << c.label;
    }
    // A handled lock does not end the extraction: later entries are written.
    EXPECT_EQ(FileExists(dir / L"readme.txt"), c.result) << c.label;
  }
  // The move-aside case again, this time reading back the renamed original.
  ExtractDir dir;
  MakeDirs(dir / L"a\\b");
  WriteTextFile(dir / L"a\\b\\c.txt", "old");
  g_lock.reset(CreateFileW((dir / L"a\\b\\c.txt").c_str(), GENERIC_READ, FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr));
  run("calls = 0");
  EXPECT_TRUE(uncompress("'TREE.7Z', dest, nil, nil, " + count + "t_move_aside(p) return 0 end"));
  t_unlock(nullptr);
  EXPECT_EQ(read_file(dir / L"a\\b\\c.txt.old"), "old");  // what the script moved aside stays
}

TEST(UnCompress7z, SourcesAndModes) {
  // The variable is expanded inside the source argument, as in '%VEL_T_FIXTURES%tree.7z'.
  // VEL_T_DEST is reset to each case's fresh dest at the top of the loop.
  SetEnvironmentVariableW(L"VEL_T_FIXTURES", fixtures().c_str());
  engine()->SetGlobalString("tree_file", fixtures() + L"tree.7z");
  struct Case {
    const char* args;
    bool result;
  } cases[] = {
      {"'TREE.7Z', dest", true},
      {"'TREE.7Z', dest", true},  // again in the same process: the image is never changed
      {"123, dest", true},        // numeric identifier
      {"'123', dest", true},      // a numeric string is the identifier too
      {"'TREE.7Z', dest, 1", true},
      {"'TREE.7Z', dest, 'true'", true},
      {"'TREE.7Z', dest, true", false},  // only true selects a file, and there is none of that name
      {"tree_file, dest, true", true},
      {"'%VEL_T_FIXTURES%tree.7z', dest, true", true},
      {"'%VEL_T_FIXTURES%tree.7z', '%VEL_T_DEST%', true", true},
      {"'MISSING.7Z', dest", false},
      {"'PLAIN.BIN', dest", false},  // another resource type
      {"'TREE.7Z', dest .. '\\\\missing'", false},
      {"'TREE.7Z'", false},
      {"'TREE.7Z', dest, false, nil, nil, 6", false},
  };
  for (const Case& c : cases) {
    ExtractDir dir;
    SetEnvironmentVariableW(L"VEL_T_DEST", dir.dest().c_str());
    EXPECT_EQ(uncompress(c.args), c.result) << c.args;
    // A failed call must leave readme.txt unwritten; read_file then returns an empty string.
    EXPECT_EQ(read_file(dir / L"readme.txt"), c.result ? "top level\n" : "") << c.args;
  }
  // Both variables are removed so later tests in this process don't see them.
  SetEnvironmentVariableW(L"VEL_T_DEST", nullptr);
  SetEnvironmentVariableW(L"VEL_T_FIXTURES", nullptr);
}

TEST(UnCompress7z, BrokenArchivesFailAndStayInside) {
  engine()->SetGlobalString("not_an_archive", fixtures() + L"attrs.payload");  // stored order: no signature
  for (const char* args : {"'CORRUPT.7Z', dest", "'TRUNCATED.7Z', dest", "not_an_archive, dest, true"}) {
    ExtractDir dir;
    EXPECT_FALSE(uncompress(args)) << args;
    // A rejected archive must leave nothing beside dest in the scratch folder.
    EXPECT_EQ(dir.Outside(), std::vector<std::wstring>{L"dest"}) << args;
  }
}

TEST(UnCompress7z, RefusesNamesThatLeaveTheDestination) {
  // The working directory is captured so a relative escape such as "../evil.txt" can be looked for
  // there afterwards.
  const std::wstring cwd = VelCurrentDirectory();
  int count = 0;
  for (;; ++count) {
    const std::wstring name = L"EVIL" + std::to_wstring(count) + L".7Z";
    // EVIL0.7Z, EVIL1.7Z and so on are tried until FindResourceW finds no such resource of type
    // "_7Z".
    if (!FindResourceW(nullptr, name.c_str(), L"_7Z")) break;
    ExtractDir dir;
    EXPECT_FALSE(uncompress("'" + VelWideToUtf8(name) + "', dest")) << VelWideToUtf8(name);
    // Refused before the first write: not even the harmless entry ahead of it.
    EXPECT_EQ(FolderNames(dir.dest()), std::vector<std::wstring>{}) << VelWideToUtf8(name);
    EXPECT_EQ(dir.Outside(), std::vector<std::wstring>{L"dest"}) << VelWideToUtf8(name);
  }
  // Exactly 18 such resources must exist, so a gap or a missing fixture ends the loop early and
  // shows up here.
  EXPECT_EQ(count, 18);
  EXPECT_FALSE(FileExists(VelJoinPath(cwd, L"evil.txt")));
  EXPECT_FALSE(FileExists(L"C:\\evil.txt"));
}

// Four 60-character folders with their separators add 244 characters to dest, and kLongName adds
// 267 more.
TEST(UnCompress7z, DestinationLongerThan260Characters) {
  ExtractDir dir;
  std::wstring dest = dir.dest();
  for (wchar_t c : {L'p', L'q', L'r', L's'}) {
    dest += L"\\" + std::wstring(60, c);
    // Each folder is created through VelLongPath, since the plain path passes 260 characters
    // partway through the loop.
    ASSERT_TRUE(CreateDirectoryW(VelLongPath(dest).c_str(), nullptr));
  }
  ASSERT_GT(dest.size(), 260u);
  engine()->SetGlobalString("long_dest", dest);
  ASSERT_TRUE(uncompress("'TREE.7Z', long_dest"));
  for (const auto& file : kTreeFiles) EXPECT_EQ(read_file(VelJoinPath(dest, file.first)), file.second);
  EXPECT_EQ(attributes(VelJoinPath(dest, L"ro.txt")), DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
}

TEST(ExtractResource, WritesResourcesAndARegular7zForThePayload) {
  ExtractDir dir;
  // The output folder lies under the test binary folder rather than the scratch folder, so it
  // outlives each ExtractDir.
  const std::wstring out = TestBinDir() + L"extract_out";
  CreateDirectoryW(out.c_str(), nullptr);
  engine()->SetGlobalString("payload_out", out + L"\\payload.7z");
  SetEnvironmentVariableW(L"VEL_T_DEST", dir.dest().c_str());
  struct Case {
    const char* args;
    const wchar_t* target;  // inside dest
    const wchar_t* same_as;  // fixture file, or nullptr for "no file, false"
  } cases[] = {
      {"'_7Z', 'TREE.7Z', dest .. '\\\\a.7z'", L"a.7z", L"tree.7z"},
      {"'_7z', 'TREE.7Z', dest .. '\\\\b.7z'", L"b.7z", L"tree.payload"},  // exact "_7Z" only
      {"'_7Z', 123, dest .. '\\\\c.7z'", L"c.7z", L"tree.7z"},
      {"'_7Z', '123', dest .. '\\\\d.7z'", L"d.7z", L"tree.7z"},
      {"'DATA', 'PLAIN.BIN', '%VEL_T_DEST%\\\\e.bin'", L"e.bin", L"tree.7z"},
      {"'_7Z', 'MISSING.7Z', dest .. '\\\\f.7z'", L"f.7z", nullptr},
      {"'_7Z', 'TREE.7Z', dest .. '\\\\no\\\\g.7z'", L"no", nullptr},  // the folder is not made
  };
  for (const Case& c : cases) {
    run("result = Lua_ExtractResource(" + std::string(c.args) + ")");
    EXPECT_EQ(engine()->GetGlobalBool("result"), c.same_as != nullptr) << c.args;
    if (c.same_as) {
      EXPECT_TRUE(same_bytes(dir / c.target, fixtures() + c.same_as)) << c.args;
    } else {
      // In the last case this checks that the missing folder "no" was not created.
      EXPECT_FALSE(FileExists(dir / c.target)) << c.args;
    }
  }
  SetEnvironmentVariableW(L"VEL_T_DEST", nullptr);

  // After an extraction the resource is still as stored, and what comes out opens as an archive.
  ASSERT_TRUE(uncompress("'TREE.7Z', dest"));
  run("result = Lua_ExtractResource('_7Z', 'TREE.7Z', payload_out)");
  ASSERT_TRUE(engine()->GetGlobalBool("result"));
  EXPECT_TRUE(same_bytes(out + L"\\payload.7z", fixtures() + L"tree.7z"));
  // The new ExtractDir republishes "dest", so the next call writes into again rather than dir.
  ExtractDir again;
  EXPECT_TRUE(uncompress("payload_out, dest, true"));
  EXPECT_EQ(read_file(again / L"a\\b\\c.txt"), "nested file\n");
}

// The debug traces, read from a child process that runs one script.
TEST(UnCompress7z, DebugTraces) {
  ExtractDir dir;
  const std::wstring dest = dir.dest();
  const std::wstring tree = fixtures() + L"tree.7z";
  // missing is never created, so extracting into it fails; badTarget inside it makes CreateFileW
  // fail in Lua_ExtractResource.
  const std::wstring missing = dir.scratch() + L"\\missing";
  const std::wstring badTarget = missing + L"\\x.7z";
  struct Case {
    std::wstring script;
    DWORD exitCode;
    std::vector<std::wstring> traces;
    std::wstring absent;
  } cases[] = {
      {L"ok = Lua_UnCompress7z('TREE.7Z', [[" + dest + L"]])", 0,
       {L"xm UnCompress TREE.7Z to " + dest + L" .\r\n", L"xm UnCompress successful.\r\n"}, L""},
      {L"ok = Lua_UnCompress7z(123, [[" + dest + L"]])", 0, {L"xm UnCompress successful.\r\n"}, L"UnCompress 123"},
      {L"ok = Lua_UnCompress7z([[" + tree + L"]], [[" + dest + L"]], true)", 0,
       {L"xm UnCompress " + tree + L" to " + dest + L" .\r\n", L"xm UnCompress successful.\r\n"}, L""},
      {L"ok = Lua_UnCompress7z('TREE.7Z', [[" + missing + L"]])", 1,
       {L"xm Fun:Lua_UnCompress7z, Description:" + missing + L" it's not exists!\r\n"}, L"UnCompress failed"},
      {L"ok = Lua_UnCompress7z([[" + missing + L"]], [[" + dest + L"]], true)", 1,
       {L"xm Fun:Lua_UnCompress7z, Description:" + missing + L" it's not exists!\r\n"}, L""},
      {L"ok = Lua_UnCompress7z('NONE.7Z', [[" + dest + L"]])", 1, {L"xm Fun:Lua_UnCompress7z ,LoadResource failed!\r\n"},
       L""},
      {L"ok = Lua_UnCompress7z('CORRUPT.7Z', [[" + dest + L"]])", 1,
       {L"xm Fun:Lua_UnCompress7z, Description: UnCompress failed.!\r\n"}, L"successful"},
      {L"ok = Lua_UnCompress7z('EVIL0.7Z', [[" + dest + L"]])", 1,
       {L"xm Fun:VelExtractArchiveToFolder, Description: entry ../evil.txt leaves the destination, archive refused!\r\n",
        L"xm Fun:Lua_UnCompress7z, Description: UnCompress failed.!\r\n"},
       L""},
      {L"ok = Lua_ExtractResource('_7Z', 'NONE.7Z', [[" + dest + L"\\x.7z]])", 1,
       {L"xm Fun:Lua_ExtractResource ,LoadResource failed!\r\n"}, L""},
      {L"ok = Lua_ExtractResource('_7Z', 'TREE.7Z', [[" + badTarget + L"]])", 1,
       {L"xm Fun:Lua_ExtractResource ,CreateFileW " + badTarget + L" failed!\r\n"}, L""},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.captureTraces = true;
    std::wstring script = c.script;
    // The script is passed inside double quotes on the command line, so any double quote becomes a
    // single one. The paths themselves use Lua's [[ ]] quoting.
    for (wchar_t& ch : script)
      if (ch == L'"') ch = L'\'';
    const ProcessResult r = RunProcess(L"\"" + TestBinDir() + L"velextract_runner.exe\" \"" + script + L"\"", options);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, c.exitCode) << VelWideToUtf8(c.script);
    for (const std::wstring& trace : c.traces) EXPECT_TRUE(r.HasTrace(trace)) << VelWideToUtf8(trace);
    // An empty absent string means the case has no trace that must stay missing.
    if (!c.absent.empty()) {
      EXPECT_FALSE(r.HasTrace(c.absent)) << VelWideToUtf8(c.absent);
    }
  }
}

// The per-file callback's paths, in the order it was called.
static std::vector<std::wstring> reported_files() {
  run("file_list = table.concat(files, '|')");
  const std::wstring list = engine()->GetGlobalString("file_list");
  std::vector<std::wstring> paths;
  // Unlike the split in the first test, < makes an empty list give an empty vector. Order is kept
  // because callers compare it with archive order.
  for (size_t start = 0; start < list.size();) {
    size_t end = list.find(L'|', start);
    if (end == std::wstring::npos) end = list.size();
    paths.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return paths;
}

// Two files of a little over 1 MiB in one solid block with a 64 KiB window: each crosses the
// decoder's chunks and window turns, through every kind of coder.
TEST(UnCompress7z, FilesSpanningDecoderBuffersComeOutWhole) {
  const std::string a = read_file(fixtures() + L"stream_a.bin"), c = read_file(fixtures() + L"stream_c.bin");
  // Each file must pass 1 MiB so that it spans the decoder's buffers and window.
  ASSERT_GT(a.size(), 1u << 20);
  // Each name picks the fixture resource STREAM_<method>.7Z.
  for (const char* method : {"LZMA2", "LZMA", "PPMD", "BCJ", "BCJ2", "DELTA"}) {
    ExtractDir dir;
    run("files = {}");
    ASSERT_TRUE(uncompress(std::string("'STREAM_") + method + ".7Z', dest, false, function(p) files[#files + 1] = p end"))
        << method;
    EXPECT_TRUE(read_file(dir / L"a_big.bin") == a) << method;
    EXPECT_TRUE(read_file(dir / L"c_big.bin") == c) << method;
    std::vector<std::wstring> expected = {dir / L"a_big.bin", dir / L"c_big.bin"};
    if (std::string(method) == "LZMA2") {
      // Stored between the two inside the block: an empty file with its time.
      EXPECT_EQ(read_file(dir / L"b_empty.bin"), "");
      EXPECT_EQ(write_time(dir / L"b_empty.bin"), kFixedTime);
      // b_empty.bin sits at index 1 because the callback reports files in archive order.
      expected.insert(expected.begin() + 1, dir / L"b_empty.bin");
    }
    EXPECT_EQ(reported_files(), expected) << method;
  }
}

// The block's packed bytes are damaged inside the second file: the first file and the empty one
// are written and reported, the damaged file is removed, nothing lands outside the destination.
TEST(UnCompress7z, DamageFoundAfterFilesWereWritten) {
  ExtractDir dir;
  run("files = {} errors = 0");
  EXPECT_FALSE(uncompress(
      "'STREAM_DAMAGED.7Z', dest, false, function(p) files[#files + 1] = p end, function() errors = errors + 1 end"));
  EXPECT_TRUE(read_file(dir / L"a_big.bin") == read_file(fixtures() + L"stream_a.bin"));
  EXPECT_TRUE(FileExists(dir / L"b_empty.bin"));
  // The file being written when the damage was found is removed, not left truncated.
  EXPECT_FALSE(FileExists(dir / L"c_big.bin"));
  EXPECT_EQ(reported_files(), (std::vector<std::wstring>{dir / L"a_big.bin", dir / L"b_empty.bin"}));
  EXPECT_EQ(engine()->GetGlobalNumber("errors"), 0);
  EXPECT_EQ(FolderNames(dir.dest()), (std::vector<std::wstring>{L"a_big.bin", L"b_empty.bin"}));
  EXPECT_EQ(dir.Outside(), std::vector<std::wstring>{L"dest"});
}
