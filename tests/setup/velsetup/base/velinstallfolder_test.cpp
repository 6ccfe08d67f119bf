// velinstallfolder_test.cpp - the install folder rule: a table of typed folders against the pure
// decision, then the same rule on this machine's real folders and through the script function.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "scriptcall.h"
#include "testfs.h"
#include "velinstallfolder.h"
#include "velinstallfolderrule.h"
#include "velstring.h"

namespace {

using R = VelFolderRefusal;
using S = VelFolderState;

// `expanded` is the folder after variable expansion and `state` is what exists there. `folder` is
// the expected accepted folder; when it is null, the accepted folder is not compared.
struct RuleCase {
  const wchar_t* expanded;
  const wchar_t* full;  // as GetFullPathNameW gives it; null: the same text
  S state;
  R refusal;
  const wchar_t* folder;  // the accepted folder
  VelDriveKind drive;
};

constexpr VelDriveKind kLocal = VelDriveKind::kLocal;

// Fills in fixed machine facts, so the pure decision gives the same verdicts on any machine.
// Windows is C:\Windows, four folders are refused outright, and Tessaly is the product folder put
// under a parent.
VelInstallFolderFacts facts_of(const RuleCase& c) {
  VelInstallFolderFacts facts;
  facts.expanded = c.expanded;
  facts.full = c.full ? c.full : c.expanded;
  facts.state = c.state;
  facts.drive = c.drive;
  facts.windowsFolder = L"C:\\Windows";
  facts.refusedFolders = {L"C:\\Windows\\system32", L"C:\\Windows\\SysWOW64", L"C:\\Program Files",
                          L"C:\\Program Files (x86)"};
  facts.baseName = L"Tessaly";
  return facts;
}

std::wstring repeated(wchar_t c, size_t n) { return std::wstring(n, c); }

}  // namespace

TEST(InstallFolderRule, Table) {
  // With the 3 characters of "D:\", at200 is 200 characters long and accepted, while at201 is
  // refused. parent193 has content, so "\Tessaly" (8 characters) is appended, making 201 and a
  // refusal.
  const std::wstring at200 = L"D:\\" + repeated(L'a', 197);
  const std::wstring at201 = L"D:\\" + repeated(L'a', 198);
  const std::wstring parent193 = L"D:\\" + repeated(L'b', 190);
  // The cases show the rule uses the full form where it differs, for example C:\Windows\..
  // resolving to C:\. Everything under Windows is refused, but the listed folders only as
  // themselves, so C:\Program Files\Tessaly passes. Matching is per path part, so C:\Windows2
  // passes. CON becomes a device path once made full. COM10 is not reserved. A last part equal to
  // the base name in any case is not appended again.
  const RuleCase cases[] = {
      {L"C:\\Apps\\Tessaly", nullptr, S::kMissing, R::kNone, L"C:\\Apps\\Tessaly", kLocal},
      {L"d:\\apps", nullptr, S::kMissing, R::kNone, L"D:\\apps", kLocal},
      // What the system must not read for the user.
      {L"", nullptr, S::kMissing, R::kEmpty, nullptr, kLocal},
      {L"C:foo", L"C:\\users\\me\\foo", S::kMissing, R::kNotDrivePath, nullptr, kLocal},
      {L"C:", L"C:\\users\\me", S::kFolderWithContent, R::kNotDrivePath, nullptr, kLocal},
      {L"\\Tessaly", L"C:\\Tessaly", S::kMissing, R::kNotDrivePath, nullptr, kLocal},
      {L"relative\\Tessaly", L"C:\\users\\me\\relative\\Tessaly", S::kMissing, R::kNotDrivePath, nullptr, kLocal},
      {L"%NO_SUCH_VAR%\\Tessaly", L"C:\\users\\me\\%NO_SUCH_VAR%\\Tessaly", S::kMissing, R::kUnknownVariable,
       nullptr, kLocal},
      // Roots.
      {L"C:\\", nullptr, S::kFolderWithContent, R::kDriveRoot, nullptr, kLocal},
      {L"D:/", L"D:\\", S::kFolderWithContent, R::kDriveRoot, nullptr, kLocal},
      {L"C:\\Windows\\..", L"C:\\", S::kFolderWithContent, R::kDriveRoot, nullptr, kLocal},
      {L"D:\\a\\..\\..\\..", L"D:\\a\\..\\..\\..", S::kFolderWithContent, R::kDriveRoot, nullptr, kLocal},
      // System folders themselves and below them.
      {L"C:\\Windows", nullptr, S::kFolderWithContent, R::kSystemFolder, nullptr, kLocal},
      {L"c:/windows/", L"c:\\windows\\", S::kFolderWithContent, R::kSystemFolder, nullptr, kLocal},
      {L"C:\\Windows\\Tessaly", nullptr, S::kMissing, R::kSystemFolder, nullptr, kLocal},
      {L"C:\\Windows\\System32", nullptr, S::kFolderWithContent, R::kSystemFolder, nullptr, kLocal},
      {L"C:\\WINDOWS\\system32\\Tessaly", nullptr, S::kMissing, R::kSystemFolder, nullptr, kLocal},
      {L"C:\\Apps\\..\\Windows", L"C:\\Windows", S::kFolderWithContent, R::kSystemFolder, nullptr, kLocal},
      {L"C:\\Program Files", nullptr, S::kFolderWithContent, R::kSystemFolder, nullptr, kLocal},
      {L"C:\\PROGRAM FILES\\\\", L"C:\\PROGRAM FILES\\\\", S::kFolderWithContent, R::kSystemFolder, nullptr, kLocal},
      {L"C:\\Program Files (x86)", nullptr, S::kFolderWithContent, R::kSystemFolder, nullptr, kLocal},
      {L"C:\\Program Files\\Tessaly", nullptr, S::kMissing, R::kNone, L"C:\\Program Files\\Tessaly", kLocal},
      {L"C:\\Program Files (x86)\\Vendor", nullptr, S::kFolderWithContent, R::kNone,
       L"C:\\Program Files (x86)\\Vendor\\Tessaly", kLocal},
      {L"C:\\Windows2\\Tessaly", nullptr, S::kMissing, R::kNone, L"C:\\Windows2\\Tessaly", kLocal},
      // Network and device paths, network drives.
      {L"\\\\server\\share\\Tessaly", nullptr, S::kMissing, R::kNetworkPath, nullptr, kLocal},
      {L"//server/share/Tessaly", L"\\\\server\\share\\Tessaly", S::kMissing, R::kNetworkPath, nullptr, kLocal},
      {L"\\\\?\\C:\\Apps\\Tessaly", nullptr, S::kMissing, R::kNetworkPath, nullptr, kLocal},
      {L"\\\\.\\C:\\Apps", nullptr, S::kMissing, R::kNetworkPath, nullptr, kLocal},
      {L"D:\\Apps\\CON", L"\\\\.\\CON", S::kMissing, R::kNetworkPath, nullptr, kLocal},
      {L"Z:\\Apps\\Tessaly", nullptr, S::kMissing, R::kDriveNotLocal, nullptr, VelDriveKind::kRemote},
      {L"Q:\\Tessaly", nullptr, S::kMissing, R::kDriveNotLocal, nullptr, VelDriveKind::kMissing},
      {L"E:\\Tessaly", nullptr, S::kMissing, R::kDriveNotLocal, nullptr, VelDriveKind::kOther},
      // Separators and steps: the normal form.
      {L"D:\\Apps\\Tessaly\\\\\\", nullptr, S::kMissing, R::kNone, L"D:\\Apps\\Tessaly", kLocal},
      {L"D:/Apps/Tessaly/", L"D:\\Apps\\Tessaly\\", S::kMissing, R::kNone, L"D:\\Apps\\Tessaly", kLocal},
      {L"D:/Apps//Tessaly", nullptr, S::kMissing, R::kNone, L"D:\\Apps\\Tessaly", kLocal},
      {L"D:\\Apps\\..\\Tools\\.\\Tessaly", L"D:\\Tools\\Tessaly", S::kMissing, R::kNone, L"D:\\Tools\\Tessaly", kLocal},
      {L"D:\\Apps\\..\\Tools\\.\\Tessaly", nullptr, S::kMissing, R::kNone, L"D:\\Tools\\Tessaly", kLocal},
      // Names Windows reserves or would change.
      {L"D:\\Apps\\CON", nullptr, S::kMissing, R::kBadName, nullptr, kLocal},
      {L"D:\\nul.txt\\Tessaly", nullptr, S::kMissing, R::kBadName, nullptr, kLocal},
      {L"D:\\Apps\\lpt1", nullptr, S::kMissing, R::kBadName, nullptr, kLocal},
      {L"D:\\Apps\\a<b", nullptr, S::kMissing, R::kBadName, nullptr, kLocal},
      {L"D:\\Apps\\a:stream", nullptr, S::kMissing, R::kBadName, nullptr, kLocal},
      {L"D:\\Apps.\\Tessaly", nullptr, S::kMissing, R::kBadName, nullptr, kLocal},
      {L"D:\\Apps \\Tessaly", nullptr, S::kMissing, R::kBadName, nullptr, kLocal},
      {L"D:\\Apps\\COM10", nullptr, S::kMissing, R::kNone, L"D:\\Apps\\COM10", kLocal},
      // A parent gets the product's folder; the product's own folder, an empty one or a new one not.
      {L"D:\\Games", nullptr, S::kFolderWithContent, R::kNone, L"D:\\Games\\Tessaly", kLocal},
      {L"D:\\Games\\", nullptr, S::kFolderWithContent, R::kNone, L"D:\\Games\\Tessaly", kLocal},
      {L"D:\\Games\\tessaly", nullptr, S::kFolderWithContent, R::kNone, L"D:\\Games\\tessaly", kLocal},
      {L"D:\\Empty", nullptr, S::kEmptyFolder, R::kNone, L"D:\\Empty", kLocal},
      {L"D:\\MyTess", nullptr, S::kPreviousInstall, R::kNone, L"D:\\MyTess", kLocal},
      {L"D:\\notes.txt", nullptr, S::kFile, R::kNotAFolder, nullptr, kLocal},
      // Length, after the product's folder was appended.
      {at200.c_str(), nullptr, S::kMissing, R::kNone, at200.c_str(), kLocal},
      {at201.c_str(), nullptr, S::kMissing, R::kTooLong, nullptr, kLocal},
      {parent193.c_str(), nullptr, S::kFolderWithContent, R::kTooLong, nullptr, kLocal},
  };
  // For each case the refusal must match, the folder must match when one is expected, and any
  // refusal must leave the folder empty.
  for (const RuleCase& c : cases) {
    const VelInstallFolderVerdict verdict = VelDecideInstallFolder(facts_of(c));
    const std::string label = VelWideToUtf8(c.expanded) + " -> " + VelFolderRefusalText(verdict.refusal);
    EXPECT_EQ(verdict.refusal, c.refusal) << label;
    if (c.folder) {
      EXPECT_EQ(verdict.folder, c.folder) << label;
    }
    if (!verdict.Accepted()) {
      EXPECT_TRUE(verdict.folder.empty()) << label;
    }
  }
}

// Accepted folders are fixed points: the silent run checks again what the dialog accepted.
TEST(InstallFolderRule, AnAcceptedFolderIsAcceptedAsItIs) {
  // D:\Games with content becomes D:\Games\Tessaly. Checking that again, with content and a last
  // part equal to the base name, gives the same folder. The same holds for the trailing-slash form
  // and for the form with a .. step.
  for (const wchar_t* typed : {L"D:\\Games", L"D:/Apps/Tessaly/", L"c:\\program files\\x\\..\\Tessaly"}) {
    RuleCase c = {typed, nullptr, S::kFolderWithContent, R::kNone, nullptr, kLocal};
    const VelInstallFolderVerdict first = VelDecideInstallFolder(facts_of(c));
    ASSERT_TRUE(first.Accepted()) << VelWideToUtf8(typed);
    // Points into first.folder, which lives until the end of this iteration.
    c.expanded = first.folder.c_str();
    const VelInstallFolderVerdict second = VelDecideInstallFolder(facts_of(c));
    EXPECT_EQ(second.folder, first.folder);
  }
}

// The same rule with the facts this machine gives: its own Windows, System32 and Program Files
// folders, GetFullPathNameW, expansion and the folder's content.
TEST(InstallFolder, RealFoldersOfThisMachine) {
  const ScratchDir dir(L"folderrule");
  MakeDirs(dir / L"parent\\inside");
  MakeDirs(dir / L"empty");
  MakeDirs(dir / L"kept");
  WriteTextFile(dir / L"kept\\Uninst.manifest", "x");
  WriteTextFile(dir / L"kept\\a.txt", "x");
  MakeDirs(dir / L"older");
  WriteTextFile(dir / L"older\\TessalyMain.exe", "x");
  WriteTextFile(dir / L"file.txt", "x");
  // Makes %VELTEST_RULE% expand to the scratch folder; it is cleared again after the loop.
  SetEnvironmentVariableW(L"VELTEST_RULE", dir.path().c_str());
  wchar_t windows[MAX_PATH] = L"", system[MAX_PATH] = L"", programs[MAX_PATH] = L"";
  GetWindowsDirectoryW(windows, MAX_PATH);
  GetSystemDirectoryW(system, MAX_PATH);
  SHGetSpecialFolderPathW(nullptr, programs, CSIDL_PROGRAM_FILES, FALSE);
  // The drive letter and colon of the Windows folder, so drive + "VelRuleTest" is a drive-relative
  // path, which must be refused.
  const std::wstring drive = std::wstring(windows).substr(0, 2);
  const struct {
    std::wstring typed;
    R refusal;
    std::wstring folder;
  } cases[] = {
      {windows, R::kSystemFolder, L""},
      {std::wstring(system) + L"\\", R::kSystemFolder, L""},
      {programs, R::kSystemFolder, L""},
      {L"%ProgramFiles%", R::kSystemFolder, L""},
      {std::wstring(programs) + L"\\VelRuleTest", R::kNone, std::wstring(programs) + L"\\VelRuleTest"},
      {drive + L"\\", R::kDriveRoot, L""},
      {drive + L"VelRuleTest", R::kNotDrivePath, L""},
      {L"%VELTEST_RULE%\\parent", R::kNone, dir / L"parent\\Tessaly"},
      {L"%VELTEST_RULE%\\parent\\inside\\..\\", R::kNone, dir / L"parent\\Tessaly"},
      {L"%VELTEST_RULE%/empty/", R::kNone, dir / L"empty"},
      {L"%VELTEST_RULE%\\kept", R::kNone, dir / L"kept"},
      {L"%VELTEST_RULE%\\older", R::kNone, dir / L"older"},
      {L"%VELTEST_RULE%\\new\\Tessaly", R::kNone, dir / L"new\\Tessaly"},
      {L"%VELTEST_RULE%\\file.txt", R::kNotAFolder, L""},
      {L"%VELTEST_NO_SUCH%\\Tessaly", R::kUnknownVariable, L""},
      {L"\\\\127.0.0.1\\c$\\Tessaly", R::kNetworkPath, L""},
  };
  for (const auto& c : cases) {
    // The check gathers the facts itself. The third argument names the files that mark the
    // product's own folder: kept holds Uninst.manifest and older holds TessalyMain.exe, so both
    // are taken as they are even though they have content, while parent, which holds a folder,
    // gets Tessaly appended.
    const VelInstallFolderVerdict verdict = VelCheckInstallFolder(c.typed, L"Tessaly", {L"Uninst.manifest", L"TessalyMain.exe"});
    const std::string label = VelWideToUtf8(c.typed) + " -> " + VelFolderRefusalText(verdict.refusal);
    EXPECT_EQ(verdict.refusal, c.refusal) << label;
    if (c.refusal == R::kNone) {
      // Compared without regard to case, since the letter case the system returns for these
      // folders can differ from the expected text.
      EXPECT_EQ(_wcsicmp(verdict.folder.c_str(), c.folder.c_str()), 0) << label << ": " << VelWideToUtf8(verdict.folder);
    }
  }
  SetEnvironmentVariableW(L"VELTEST_RULE", nullptr);
}

// The scripts' function: the folder, or nil and the reason.
TEST(InstallFolder, TheScriptFunction) {
  const ScratchDir dir(L"folderlua");
  SetScriptText("rule_dir", dir.path());
  EXPECT_EQ(ScriptCall("Lua_CheckInstallFolder(rule_dir .. [[\\New\\\\]], 'Tessaly')"),
            (ScriptValues{Quoted(dir / L"New")}));
  EXPECT_EQ(ScriptCall("Lua_CheckInstallFolder(rule_dir, 'Tessaly')"), (ScriptValues{Quoted(dir.path())}))
      << "an empty folder is no parent";
  // Once the scratch folder holds a file it counts as a parent, so Tessaly is appended.
  WriteTextFile(dir / L"a.txt", "x");
  EXPECT_EQ(ScriptCall("Lua_CheckInstallFolder(rule_dir, 'Tessaly')"), (ScriptValues{Quoted(dir / L"Tessaly")}));
  EXPECT_EQ(ScriptCall("Lua_CheckInstallFolder(rule_dir)"), (ScriptValues{Quoted(dir.path())}))
      << "no base name: the folder as given";
  WriteTextFile(dir / L"Main.exe", "x");
  EXPECT_EQ(ScriptCall("Lua_CheckInstallFolder(rule_dir, 'Tessaly', 'Main.exe')"), (ScriptValues{Quoted(dir.path())}))
      << "a folder holding the product's main program";
  // A refusal returns two values: nil and the reason text.
  EXPECT_EQ(ScriptCall("Lua_CheckInstallFolder([[C:\\]], 'Tessaly')"),
            (ScriptValues{"nil", "\"the root of a drive\""}));
}
