// velhostfiles_test.cpp - the file and folder host functions, driven through script code.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <thread>
#include <vector>

#include "velstring.h"
#include "veldeletedirectories.h"
#include "velhandle.h"
#include "velpath.h"
#include "velscriptengine.h"
#include "processrun.h"
#include "scriptcall.h"
#include "testfs.h"

using V = ScriptValues;

// Any attributes at all count, so a file, a folder or a link each make this true. The path goes
// through VelLongPath, as the long-path cases create theirs, so paths past MAX_PATH can be checked
// too.
static bool present(const std::wstring& path) {
  return GetFileAttributesW(VelLongPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The buffer starts empty and stays empty if the lookup fails, which is why callers assert a
// non-empty result. FALSE asks not to create the folder.
static std::wstring special_folder(int csidl) {
  wchar_t buffer[MAX_PATH] = L"";
  SHGetSpecialFolderPathW(nullptr, buffer, csidl, FALSE);
  return buffer;
}

// Every case runs in a fresh folder named by %VELTEST_DIR% and by the script global "dir".
class HostFiles : public ::testing::Test {
 protected:
  // gtest calls this once before each test, and several tests call it again for each case. It
  // recreates src.txt and folder\inner\f.txt but removes nothing, so files left by an earlier case
  // stay. The variable serves calls that expand their paths; the script global serves scripts that
  // join dir in Lua, where nothing is expanded.
  void SetUp() override {
    SetEnvironmentVariableW(L"VELTEST_DIR", dir_.path().c_str());
    ScriptCall("dir = [[" + VelWideToUtf8(dir_.path()) + "]]");
    MakeDirs(dir_ / L"folder\\inner");
    WriteTextFile(dir_ / L"src.txt", "source");
    WriteTextFile(dir_ / L"folder\\inner\\f.txt", "in folder");
  }
  // Both take names relative to the scratch folder. quoted gives the full path in the quoted form
  // in which ScriptCall reports string results.
  std::wstring at(const std::wstring& name) const { return dir_ / name; }
  std::string quoted(const std::wstring& name) const { return Quoted(at(name)); }

  // A member initializer, so the folder exists before SetUp uses its path.
  ScratchDir dir_{L"hostfiles"};
};

// Holds one script call and the values ScriptCall reports for it, which is empty when the function
// returns nothing. It also lists names below the scratch folder that must exist, or must not
// exist, afterwards.
struct FileCase {
  const char* call;
  V result;
  std::vector<const wchar_t*> afterwardPresent;
  std::vector<const wchar_t*> afterwardAbsent;
};

TEST_F(HostFiles, FunctionsThatExpandTheirPaths) {
  const FileCase cases[] = {
      {R"(Lua_CreateDirectory([[%VELTEST_DIR%\made\deep]]))", {"true"}, {L"made\\deep"}, {}},
      {R"(Lua_CreateDirectory([[%VELTEST_DIR%\folder]]))", {"true"}, {L"folder\\inner\\f.txt"}, {}},
      {R"(Lua_CopyFile([[%VELTEST_DIR%\src.txt]], [[%VELTEST_DIR%\new\sub\copy.txt]]))",
       {"true"}, {L"src.txt", L"new\\sub\\copy.txt"}, {}},
      {R"(Lua_CopyFile([[%VELTEST_DIR%\folder]], [[%VELTEST_DIR%\copied]]))",
       {"true"}, {L"folder\\inner\\f.txt", L"copied\\inner\\f.txt"}, {}},
      {R"(Lua_MoveFile([[%VELTEST_DIR%\src.txt]], [[%VELTEST_DIR%\moved.txt]]))",
       {"true"}, {L"moved.txt"}, {L"src.txt"}},
      {R"(Lua_MoveFile([[%VELTEST_DIR%\folder]], [[%VELTEST_DIR%\moved]]))",
       {"true"}, {L"moved\\inner\\f.txt"}, {L"folder"}},
      {R"(Lua_RenameFile([[%VELTEST_DIR%\src.txt]], [[%VELTEST_DIR%\renamed.txt]]))",
       {"true"}, {L"renamed.txt"}, {L"src.txt"}},
      {R"(Lua_DeleteFile([[%VELTEST_DIR%\src.txt]]))", {"true"}, {L"folder"}, {L"src.txt"}},
      {R"(Lua_DeleteFile([[%VELTEST_DIR%\folder]]))", {"true"}, {L"src.txt"}, {L"folder"}},
      {R"(Lua_DeleteFileEx([[%VELTEST_DIR%\src.txt]]))", {"true"}, {}, {L"src.txt"}},
      {R"(Lua_DeleteFileEx([[%VELTEST_DIR%\folder]]))", {"true"}, {}, {L"folder"}},
      {R"(Lua_DelFileRecursive([[%VELTEST_DIR%\folder]]))", {}, {L"src.txt"}, {L"folder"}},
      {R"(Lua_DelFileRecursive([[%VELTEST_DIR%\src.txt]]))", {}, {L"folder"}, {L"src.txt"}},
      {R"(Lua_DelFileRecursiveEx([[%VELTEST_DIR%\folder]], function() calls = calls + 1 end))",
       {}, {}, {L"folder"}},
      {R"(Lua_DelFileRecursiveEx([[%VELTEST_DIR%\src.txt]]))", {}, {}, {L"src.txt"}},
  };
  // The callback given to DelFileRecursiveEx bumps calls. The check after the loop expects 0,
  // since every delete here succeeds and the callback goes unused.
  ScriptCall("calls = 0");
  for (const FileCase& c : cases) {
    // Restores the starting files before each case, since earlier cases move or delete them.
    // new\sub\copy.txt from the copy case survives, and the check after the loop reads it.
    SetUp();
    // The DelFileRecursive pair returns no values on success, hence their empty expectations; the
    // other functions return true.
    EXPECT_EQ(ScriptCall(c.call), c.result) << c.call;
    for (const wchar_t* name : c.afterwardPresent) EXPECT_TRUE(present(at(name))) << c.call << " keeps " << VelWideToUtf8(name);
    for (const wchar_t* name : c.afterwardAbsent) EXPECT_FALSE(present(at(name))) << c.call << " removes " << VelWideToUtf8(name);
  }
  EXPECT_EQ(ReadTextFile(at(L"new\\sub\\copy.txt")), "source");
  EXPECT_EQ(ScriptCall("calls"), V{"0"});
}

// There is no SetUp between cases: none of them changes the tree, so src.txt is still there for
// the last case.
TEST_F(HostFiles, MissingPaths) {
  const FileCase cases[] = {
      {R"(Lua_CopyFile([[%VELTEST_DIR%\none.txt]], [[%VELTEST_DIR%\copy.txt]]))", {"false"}, {}, {L"copy.txt"}},
      {R"(Lua_MoveFile([[%VELTEST_DIR%\none.txt]], [[%VELTEST_DIR%\moved.txt]]))", {"false"}, {}, {L"moved.txt"}},
      {R"(Lua_RenameFile([[%VELTEST_DIR%\none.txt]], [[%VELTEST_DIR%\renamed.txt]]))", {"false"}, {}, {L"renamed.txt"}},
      // Deleting what is not there is harmless.
      {R"(Lua_DeleteFile([[%VELTEST_DIR%\none.txt]]))", {"true"}, {L"src.txt"}, {}},
      {R"(Lua_DeleteFileEx([[%VELTEST_DIR%\none]]))", {"true"}, {}, {}},
      {R"(Lua_DelFileRecursive([[%VELTEST_DIR%\none]]))", {"true"}, {}, {}},
      {R"(Lua_DelFileRecursiveEx([[%VELTEST_DIR%\none]], print))", {"true"}, {}, {}},
      {R"(Lua_DeleteFileAfterReboot([[%VELTEST_DIR%\none]]))", {"true"}, {}, {}},
      // A missing argument is an empty path, which does not exist.
      {"Lua_DeleteFile()", {"true"}, {}, {}},
      {"Lua_CopyFile()", {"false"}, {}, {}},
      {"Lua_CreateDirectory()", {"false"}, {}, {}},
      // A file in the way is not a folder.
      {R"(Lua_CreateDirectory([[%VELTEST_DIR%\src.txt]]))", {"false"}, {L"src.txt"}, {}},
  };
  for (const FileCase& c : cases) {
    EXPECT_EQ(ScriptCall(c.call), c.result) << c.call;
    for (const wchar_t* name : c.afterwardPresent) EXPECT_TRUE(present(at(name))) << c.call;
    for (const wchar_t* name : c.afterwardAbsent) EXPECT_FALSE(present(at(name))) << c.call;
  }
}

TEST_F(HostFiles, NameFunctions) {
  const std::wstring appData = special_folder(CSIDL_LOCAL_APPDATA);
  ASSERT_FALSE(appData.empty());
  // The ExpandEnv case uses only its last argument. VELTEST_NUM becomes 7 and the unset
  // VELTEST_UNSET stays as written, giving "7-%VELTEST_UNSET%".
  SetEnvironmentVariableW(L"VELTEST_NUM", L"7");
  const struct {
    std::string call;
    V result;
  } cases[] = {
      // Not expanded: the text is taken as it is.
      {"Lua_PathFileExists('%VELTEST_DIR%')", {"false"}},
      {"Lua_PathFileExists(dir)", {"true"}},
      {"Lua_PathFileExists(dir .. [[\\src.txt]])", {"true"}},
      {"Lua_PathFileExists(dir .. [[\\none.txt]])", {"false"}},
      {R"(Lua_PathYetAnotherMakeUniqueName([[%VELTEST_DIR%\src.txt]]))", {R"("%VELTEST_DIR%\src.txt")"}},
      {R"(Lua_PathYetAnotherMakeUniqueName(dir .. [[\free.txt]]))", {quoted(L"free.txt")}},
      {R"(Lua_PathYetAnotherMakeUniqueName(dir .. [[\src.txt]]))", {quoted(L"src (2).txt")}},
      {"Lua_ExpandEnv('%VELTEST_DIR%')", {Quoted(dir_.path())}},
      {"Lua_ExpandEnv('ignored', '%VELTEST_NUM%-%VELTEST_UNSET%')", {R"("7-%VELTEST_UNSET%")"}},
      {"Lua_ExpandEnv()", {R"("")"}},
      {"Lua_GetTempPath()", {Quoted(appData)}},
  };
  // PathFileExists and PathYetAnotherMakeUniqueName take text literally, so the %VELTEST_DIR% path
  // counts as missing and comes back unchanged. An existing src.txt becomes "src (2).txt".
  // Lua_GetTempPath answers with the local application data folder.
  for (const auto& c : cases) EXPECT_EQ(ScriptCall(c.call), c.result) << c.call;
}

TEST_F(HostFiles, TempFileNameExpandsTheFolderOnly) {
  SetEnvironmentVariableW(L"VELTEST_NUM", L"7");
  const V made = ScriptCall("Lua_GetTempFileName('%VELTEST_DIR%', '%VELTEST_NUM%')");
  ASSERT_EQ(made.size(), 1u);
  // Only the folder is expanded. The file name begins with the first three characters of the
  // literal prefix, "%VE", not with 7.
  const std::string prefix = "\"" + VelWideToUtf8(at(L"%VE"));
  EXPECT_EQ(made[0].compare(0, prefix.size(), prefix), 0) << made[0];
  // Strips the surrounding quotes from the reported string. The file it names already exists and
  // is empty.
  const std::wstring file = VelUtf8ToWide(made[0].substr(1, made[0].size() - 2));
  EXPECT_TRUE(present(file));
  EXPECT_EQ(ReadTextFile(file), "");
  // A folder that does not exist yields nil instead of a name.
  EXPECT_EQ(ScriptCall(R"(Lua_GetTempFileName([[%VELTEST_DIR%\none]], 'x'))"), V{"nil"});
}

TEST_F(HostFiles, FolderVariableFromSpecialFolder) {
  const std::wstring desktop = special_folder(CSIDL_DESKTOPDIRECTORY);
  ASSERT_FALSE(desktop.empty());
  // The CSIDL may be a number or a numeric string: 16 is CSIDL_DESKTOPDIRECTORY and 28 is
  // CSIDL_LOCAL_APPDATA. An unknown value gives false.
  EXPECT_EQ(ScriptCall("Lua_RegVarByCSIDL('VELTEST_DESKTOP', 16)"), V{"true"});
  EXPECT_EQ(ScriptCall("Lua_ExpandEnv('%VELTEST_DESKTOP%')"), V{Quoted(desktop)});
  EXPECT_EQ(ScriptCall("Lua_RegVarByCSIDL('VELTEST_APPDATA', '28')"), V{"true"});
  EXPECT_EQ(ScriptCall("Lua_ExpandEnv('%VELTEST_APPDATA%')"), V{Quoted(special_folder(CSIDL_LOCAL_APPDATA))});
  EXPECT_EQ(ScriptCall("Lua_RegVarByCSIDL('VELTEST_NONE', 9999)"), V{"false"});

  // The process id keeps the folder name apart from other runs. The folder sits on the real
  // desktop, so it is removed at the end.
  const std::wstring made = VelJoinPath(desktop, L"veltest_" + std::to_wstring(GetCurrentProcessId()));
  // The registered variable is expanded by other host functions as well, not only by ExpandEnv.
  EXPECT_EQ(ScriptCall("Lua_CreateDirectory([[%VELTEST_DESKTOP%\\veltest_" +
                       std::to_string(GetCurrentProcessId()) + "]])"),
            V{"true"});
  EXPECT_TRUE(present(made));
  RemoveDirectoryW(made.c_str());
}

TEST_F(HostFiles, RecursiveDeleteReportsWhatResists) {
  const std::wstring locked = at(L"folder\\inner\\f.txt");
  // Opened with no sharing, so f.txt cannot be deleted while hold lives.
  UniqueFileHandle hold(CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(hold);
  WriteTextFile(at(L"folder\\other.txt"), "x");
  // The callback records path|error for each item left behind. Exactly one is reported: the locked
  // file with error 32 (ERROR_SHARING_VIOLATION). The call returns nothing, yet it still deletes
  // other.txt.
  const V folder = ScriptCall(
      "local seen = {} "
      "local none = Lua_DelFileRecursiveEx(dir .. [[\\folder]], function(p, e) seen[#seen + 1] = p .. '|' .. e end) "
      "return none, #seen, seen[1]");
  EXPECT_EQ(folder, (V{"nil", "1", Quoted(locked + L"|32")}));
  EXPECT_FALSE(present(at(L"folder\\other.txt")));
  EXPECT_TRUE(present(locked));

  // Given the locked file itself rather than its folder, the same report comes back.
  const V file = ScriptCall(
      "local seen Lua_DelFileRecursiveEx(dir .. [[\\folder\\inner\\f.txt]], function(p, e) seen = p .. '|' .. e end) "
      "return seen");
  EXPECT_EQ(file, V{Quoted(locked + L"|32")});
  // Releasing the lock lets the whole folder go. With nothing left behind the callback never runs,
  // so seen_late stays nil.
  hold.reset();
  EXPECT_EQ(ScriptCall("Lua_DelFileRecursiveEx(dir .. [[\\folder]], function() seen_late = true end)"), V{});
  EXPECT_EQ(ScriptCall("seen_late"), V{"nil"});
  EXPECT_FALSE(present(at(L"folder")));
}

TEST_F(HostFiles, ReadOnlyFilesInsideATreeAreDeleted) {
  // A read-only file does not stop the recursive delete.
  SetFileAttributesW(at(L"folder\\inner\\f.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(ScriptCall("Lua_DelFileRecursive(dir .. [[\\folder]])"), V{});
  EXPECT_FALSE(present(at(L"folder")));
}

// Presses a button of the "cannot delete" box once it shows; first runs an action (e.g. unlock).
static std::thread answer_delete_box(int button, std::function<void()> before, std::wstring* text) {
  return std::thread([=] {
    // Waits up to 200 × 50 ms = 10 s for a standard dialog (class #32770) with that title. The
    // action runs after this wait, so the lock is still held when the box first appears.
    for (int i = 0; i < 200 && !FindWindowW(L"#32770", L"提示"); ++i) Sleep(50);
    if (before) before();
    BoxAnswer answer = AnswerMessageBox(L"提示", button, 5000);
    if (text) *text = answer.text;
  });
}

TEST_F(HostFiles, DeleteFileAsksWhenTheFileIsInUse) {
  const std::wstring locked = at(L"src.txt");
  UniqueFileHandle hold(CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(hold);

  std::wstring text;
  // ScriptCall blocks while the box is up, so the answer must come from a thread started
  // beforehand.
  std::thread ignore = answer_delete_box(IDIGNORE, nullptr, &text);
  // Answering Ignore still reports true, though the file stays.
  EXPECT_EQ(ScriptCall(R"(Lua_DeleteFile([[%VELTEST_DIR%\src.txt]]))"), V{"true"});
  ignore.join();
  EXPECT_TRUE(present(locked));
  EXPECT_NE(text.find(L"无法删除\"" + locked + L"\"，可能是被占用"), std::wstring::npos) << VelWideToUtf8(text);

  // The helper drops the lock before pressing Retry, so the second attempt deletes the file.
  std::thread retry = answer_delete_box(IDRETRY, [&] { hold.reset(); }, nullptr);
  EXPECT_EQ(ScriptCall(R"(Lua_DeleteFile([[%VELTEST_DIR%\src.txt]]))"), V{"true"});
  retry.join();
  EXPECT_FALSE(present(locked));
}

TEST_F(HostFiles, DeleteFileExNeverAsks) {
  UniqueFileHandle hold(CreateFileW(at(L"src.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(hold);
  // No helper thread is started here, so a box would leave the call waiting. A prompt false, with
  // the file intact, shows that no box was shown.
  EXPECT_EQ(ScriptCall("Lua_DeleteFileEx(dir .. [[\\src.txt]])"), V{"false"});
  EXPECT_TRUE(present(at(L"src.txt")));
}

TEST_F(HostFiles, AbortInTheDeleteBoxEndsTheProcess) {
  const std::wstring locked = at(L"src.txt");
  // EXPECT_EXIT runs the block in a child process, and answering Abort must end it with exit code
  // 3. The helper is detached because the process ends before it could be joined.
  EXPECT_EXIT(
      {
        UniqueFileHandle hold(CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        answer_delete_box(IDABORT, nullptr, nullptr).detach();
        ScriptCall("Lua_DeleteFile(dir .. [[\\src.txt]])");
      },
      ::testing::ExitedWithCode(3), "");
}

// Keeps the machine's list of renames at restart as it was before the test.
class PendingRenames {
 public:
  // Records the current value, and whether it existed, before the test adds entries to it.
  PendingRenames() { saved_ = Read(&had_); }
  // Writes the saved bytes back, or deletes the value if there was none, so the entries this test
  // schedules are dropped. This needs write access to HKEY_LOCAL_MACHINE.
  ~PendingRenames() {
    UniqueRegKey key;
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, key.put());
    if (had_)
      RegSetValueExW(key.get(), kValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(saved_.data()),
                     (DWORD)(saved_.size() * sizeof(wchar_t)));
    else
      RegDeleteValueW(key.get(), kValue);
  }
  // Reads into a 32768-character buffer. size is in bytes and includes the terminators, so the
  // string is cut to size/2 characters. A missing value, or one too large for the buffer, yields
  // an empty string.
  static std::wstring Read(bool* found = nullptr) {
    std::wstring data(32768, L'\0');
    DWORD size = (DWORD)(data.size() * sizeof(wchar_t));
    const LONG rc = RegGetValueW(HKEY_LOCAL_MACHINE, kKey, kValue, RRF_RT_REG_MULTI_SZ, nullptr, &data[0], &size);
    if (found) *found = rc == ERROR_SUCCESS;
    data.resize(rc == ERROR_SUCCESS ? size / sizeof(wchar_t) : 0);
    return data;
  }

 private:
  static constexpr const wchar_t* kKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
  static constexpr const wchar_t* kValue = L"PendingFileRenameOperations";
  bool had_ = false;
  std::wstring saved_;
};

TEST_F(HostFiles, DeleteAfterRebootIsScheduled) {
  PendingRenames keep;
  // A 250-character folder name puts f.txt past MAX_PATH, which is why both are created through
  // VelLongPath.
  std::wstring longFolder = dir_.path() + L"\\" + std::wstring(250, L'r');
  ASSERT_TRUE(CreateDirectoryW(VelLongPath(longFolder).c_str(), nullptr));
  WriteTextFile(VelLongPath(longFolder + L"\\f.txt"), "x");
  SetEnvironmentVariableW(L"VELTEST_LONG", longFolder.c_str());
  // Scheduling does not delete anything: src.txt is still present afterwards.
  EXPECT_EQ(ScriptCall(R"(Lua_DeleteFileAfterReboot([[%VELTEST_DIR%\src.txt]]))"), V{"true"});
  EXPECT_EQ(ScriptCall(R"(Lua_DeleteFileAfterReboot([[%VELTEST_LONG%\f.txt]]))"), V{"true"});
  const std::wstring pending = PendingRenames::Read();
  // Each path is searched as a substring of the whole list, so anything the system stores in front
  // of an entry does not matter.
  EXPECT_NE(pending.find(at(L"src.txt")), std::wstring::npos);
  EXPECT_NE(pending.find(longFolder + L"\\f.txt"), std::wstring::npos);
  EXPECT_TRUE(present(at(L"src.txt")));
  // Cleans up the long folder, including f.txt, which was only scheduled for deletion.
  VelDeleteDirectories(longFolder);
}

// Paths past the classic limit are handled whole, never treated as missing.
TEST_F(HostFiles, LongPaths) {
  // Adds 40-character segments until the path is at least 300 characters long. Each step is
  // checked, and a segment that already exists is accepted.
  std::wstring deep = dir_.path();
  while (deep.size() < 300) {
    deep += L"\\" + std::wstring(40, L'd');
    ASSERT_TRUE(CreateDirectoryW(VelLongPath(deep).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  }
  SetEnvironmentVariableW(L"VELTEST_LONG", deep.c_str());
  ScriptCall("long = [[" + VelWideToUtf8(deep) + "]]");
  const std::wstring file = deep + L"\\f.txt";
  // prepare recreates what a case deletes, since all cases run in order on one tree. The rename
  // leaves r.txt, which the copy and move cases then use.
  auto make_file = [&] { WriteTextFile(VelLongPath(file), "x"); };
  auto make_tree = [&] {
    CreateDirectoryW(VelLongPath(deep + L"\\t").c_str(), nullptr);
    WriteTextFile(VelLongPath(deep + L"\\t\\g.txt"), "x");
  };
  const struct {
    const char* call;
    std::function<void()> prepare;
    V result;
    std::wstring present;
    std::wstring absent;
  } cases[] = {
      {R"(Lua_CreateDirectory([[%VELTEST_LONG%\a\b]]))", nullptr, {"true"}, deep + L"\\a\\b", L""},
      {R"(Lua_PathFileExists(long))", nullptr, {"true"}, L"", L""},
      {R"(Lua_DeleteFile([[%VELTEST_LONG%\f.txt]]))", make_file, {"true"}, L"", file},
      {R"(Lua_DeleteFileEx([[%VELTEST_LONG%\f.txt]]))", make_file, {"true"}, L"", file},
      {R"(Lua_DeleteFileEx([[%VELTEST_LONG%\t]]))", make_tree, {"true"}, deep, deep + L"\\t"},
      {R"(Lua_DeleteFile([[%VELTEST_LONG%\t]]))", make_tree, {"true"}, deep, deep + L"\\t"},
      {R"(Lua_DelFileRecursive([[%VELTEST_LONG%\f.txt]]))", make_file, {}, L"", file},
      {R"(Lua_RenameFile([[%VELTEST_LONG%\f.txt]], [[%VELTEST_LONG%\r.txt]]))", make_file, {"true"},
       deep + L"\\r.txt", file},
      // The shell cannot copy or move these: refused, with nothing changed.
      {R"(Lua_CopyFile([[%VELTEST_LONG%\r.txt]], [[%VELTEST_DIR%\c.txt]]))", nullptr, {"false"},
       deep + L"\\r.txt", dir_ / L"c.txt"},
      {R"(Lua_MoveFile([[%VELTEST_LONG%\r.txt]], [[%VELTEST_DIR%\c.txt]]))", nullptr, {"false"},
       deep + L"\\r.txt", dir_ / L"c.txt"},
  };
  for (const auto& c : cases) {
    if (c.prepare) c.prepare();
    EXPECT_EQ(ScriptCall(c.call), c.result) << c.call;
    // An empty present or absent path means that case checks nothing there.
    if (!c.present.empty()) {
      EXPECT_TRUE(present(c.present)) << c.call;
    }
    if (!c.absent.empty()) {
      EXPECT_FALSE(present(c.absent)) << c.call;
    }
  }
  // Deleting the first 40-character segment removes the whole deep chain, along with r.txt, a\b
  // and everything else in it.
  EXPECT_EQ(ScriptCall(R"(Lua_DelFileRecursive([[%VELTEST_DIR%\)" + VelWideToUtf8(std::wstring(40, L'd')) + "]])"),
            V{});
  EXPECT_FALSE(present(deep));
}

// A junction pointing at target (a mount-point reparse point); false where the system cannot.
static bool make_junction(const std::wstring& link, const std::wstring& target) {
  // The link starts as an empty directory, and the reparse point is then set on it. Opening a
  // directory handle needs FILE_FLAG_BACKUP_SEMANTICS; FILE_FLAG_OPEN_REPARSE_POINT is added to
  // it.
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  UniqueFileHandle dir(CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!dir) {
    RemoveDirectoryW(link.c_str());
    return false;
  }
  const std::wstring substitute = L"\\??\\" + target;
  const USHORT subBytes = static_cast<USHORT>(substitute.size() * sizeof(wchar_t));
  const USHORT printBytes = static_cast<USHORT>(target.size() * sizeof(wchar_t));
  // REPARSE_DATA_BUFFER with the mount-point layout: tag, lengths, then both names, each terminated.
  std::vector<BYTE> buffer(8 + 8 + subBytes + 2 + printBytes + 2);
  // The layout is: tag at 0, data length at 4 (counting everything after the 8-byte header),
  // substitute offset and length at 8/10, print offset and length at 12/14, names from 16. Lengths
  // leave out the terminators, which are the vector's initial zero bytes. Example, a 3-character
  // target: subBytes 14, printBytes 6, buffer 40, data length 32, print offset 16.
  auto put16 = [&](size_t at, USHORT v) { memcpy(&buffer[at], &v, 2); };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  memcpy(&buffer[0], &tag, 4);
  put16(4, static_cast<USHORT>(buffer.size() - 8));
  put16(8, 0);
  put16(10, subBytes);
  put16(12, static_cast<USHORT>(subBytes + 2));
  put16(14, printBytes);
  memcpy(&buffer[16], substitute.c_str(), subBytes);
  memcpy(&buffer[16 + subBytes + 2], target.c_str(), printBytes);
  DWORD returned = 0;
  if (DeviceIoControl(dir.get(), FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr,
                      0, &returned, nullptr))
    return true;
  // The error is saved and put back because closing and removing may overwrite it. The caller
  // prints GetLastError when a link cannot be made.
  const DWORD error = GetLastError();
  // The handle was opened with no sharing, so it is closed before the directory is removed.
  dir.reset();
  RemoveDirectoryW(link.c_str());
  SetLastError(error);
  return false;
}

// Every delete path (entry point x where the link is x kind of link) removes the link and leaves
// what it points to.
TEST_F(HostFiles, DeletesNeverFollowALink) {
  // target sits in the scratch folder beside the links, and precious.txt must survive every
  // delete.
  MakeDirs(at(L"target"));
  WriteTextFile(at(L"target\\precious.txt"), "keep");
  struct Where {
    const wchar_t* link;    // where the link is made
    const char* deleted;    // what the script deletes, below dir
    const wchar_t* gone;    // what must be gone afterwards
  } places[] = {
      {L"folder\\link", "\\folder", L"folder"},           // inside the folder deleted
      {L"toplink", "\\toplink", L"toplink"},               // the link itself
      {L"folder\\link", "\\folder\\*", L"folder\\link"},  // matched by a pattern
  };
  const char* entries[] = {"Lua_DeleteFile", "Lua_DeleteFileEx", "Lua_DelFileRecursive"};
  // Covers 2 link kinds × 3 places × 3 entry points, each on a tree restored by SetUp. A link this
  // system refuses to create is reported as skipped rather than failed.
  for (const char* kind : {"folder link", "junction"}) {
    for (const Where& w : places) {
      for (const char* entry : entries) {
        const std::string label = std::string(entry) + " / " + kind + " / " + w.deleted;
        SetUp();
        const bool made = std::string(kind) == "junction"
                              ? make_junction(at(w.link), at(L"target"))
                              : CreateSymbolicLinkW(at(w.link).c_str(), at(L"target").c_str(),
                                                    SYMBOLIC_LINK_FLAG_DIRECTORY) != FALSE;
        if (!made) {
          std::cout << "[ SKIPPED  ] " << label << ": cannot make the link here (" << GetLastError() << ")\n";
          continue;
        }
        // The return value is ignored; only what is gone and what survives are checked.
        ScriptCall(std::string(entry) + "(dir .. [[" + w.deleted + "]])");
        EXPECT_FALSE(present(at(w.gone))) << label;
        EXPECT_TRUE(present(at(L"target\\precious.txt"))) << label;
      }
    }
  }
}
