// tessaly_transaction_e2e_test.cpp - installs of the sample product that fail, are killed, upgrade
// or are for the user alone, under Wine: what each leaves on the machine, compared with what was
// there before (registry export, file trees, Start menu and desktop, service).
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>

#include "velhandle.h"
#include "velpath.h"
#include "velstring.h"
#include "localhttpserver.h"
#include "processrun.h"
#include "testfs.h"
#include "unixshell.h"
#include "utf8text.h"
#include "tessalyexpect.h"
#include "tessalymachine.h"
#include "tessalystate.h"

namespace {

const DWORD kRunTimeoutMs = 240000;
// The host's silent switch goes last (the host splits its command line at every "/").
const wchar_t kHostSilent[] = L" /InstallSlience true";

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

unsigned long long file_size(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA info = {};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info)) return 0;
  return (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

// Bytes of every file in a folder's tree.
unsigned long long tree_bytes(const std::wstring& folder, size_t* files) {
  unsigned long long total = 0;
  for (const std::wstring& name : FolderNames(folder)) {
    const std::wstring path = VelJoinPath(folder, name);
    if (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) {
      total += tree_bytes(path, files);
    } else {
      total += file_size(path);
      ++*files;
    }
  }
  return total;
}

int product_files_in(const std::wstring& folder) {
  int n = 0;
  for (const wchar_t* name : kProductFiles) n += FileExists(VelJoinPath(folder, name)) ? 1 : 0;
  return n;
}

// A file held open the way a program that shares nothing holds it: no reading, writing, renaming
// or deleting by anyone else.
UniqueFileHandle hold_exclusively(const std::wstring& path) {
  return UniqueFileHandle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
}

}  // namespace

class TessalyTransactionE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(server_.Port(), 0);
    SetEnvironmentVariableW(L"VEL_T_REPORT_PORT", std::to_wstring(server_.Port()).c_str());
    Clear();
  }
  void TearDown() override {
    Clear();
    SetEnvironmentVariableW(L"VEL_T_REPORT_PORT", nullptr);
  }
  void Clear() {
    WaitForInstallHelpers();
    ClearProductFromMachine(Folder());
    RemoveTree(DefaultInstallFolder());
    ClearPerUserProduct();
  }

  // The setup built as `source`, copied under the plain name the product's users download.
  std::wstring SetupCopy(const wchar_t* source) {
    const std::wstring exe = dir_ / L"tessaly_setup.exe";
    if (!CopyFileW((TestBinDir() + source).c_str(), exe.c_str(), FALSE))
      ADD_FAILURE() << "copying the setup failed: " << GetLastError();
    return exe;
  }
  ProcessResult Install(const wchar_t* source, const std::wstring& args) {
    return Run(L"\"" + SetupCopy(source) + L"\" " + args + kHostSilent);
  }
  ProcessResult InstallHere(const wchar_t* source, const std::wstring& extra = L"") {
    return Install(source, PathSwitch() + extra);
  }
  static ProcessResult Run(const std::wstring& commandLine) {
    RunOptions options;
    options.timeoutMs = kRunTimeoutMs;
    ProcessResult r;
    for (int attempt = 0; attempt < 6 && !r.started; ++attempt) {
      if (attempt > 0) Sleep(500);
      r = RunProcess(commandLine, options);
    }
    if (!r.started) ADD_FAILURE() << "could not start: " << Utf8(commandLine);
    EXPECT_FALSE(r.timedOut) << Utf8(commandLine);
    return r;
  }
  ProcessResult Uninstall(const std::wstring& folder) { return Run(L"\"" + folder + L"\\Uninstall.exe\" /S"); }

  std::wstring Folder() const { return dir_ / L"Tessaly App"; }
  std::wstring PathSwitch() const { return L"\"/path:" + Folder() + L"\""; }
  // The machine once an install's helpers have ended and, when it installed, its shell extension
  // is registered.
  MachineState Settled(const std::wstring& folder, bool installed) {
    WaitForInstallHelpers();
    if (installed) {
      EXPECT_TRUE(WaitForShellExtension(HKEY_CLASSES_ROOT, L""));
    }
    return TakeMachineState(folder);
  }
  static void ExpectNoJournal() {
    EXPECT_FALSE(FileExists(JournalPath(true))) << Utf8(JournalPath(true));
    EXPECT_FALSE(FileExists(JournalPath(false))) << Utf8(JournalPath(false));
  }

  ScratchDir dir_{L"tessalytx"};
  LocalHttpServer server_;
};

// A real full disk: a small tmpfs as a drive of its own, smaller than the product. The install
// fails with 1 and the drive, the registry and the shell's places are as they were.
TEST_F(TessalyTransactionE2E, DiskFullUndoesEverything) {
  unsigned long long payload = 0;
  for (const wchar_t* name : kProductFiles) payload += file_size(TestBinDir() + name);
  const int sizeMiB = std::max(1, static_cast<int>(payload / 2 >> 20));
  UnixDrive drive(L'q', sizeMiB);
  if (!drive.Ready()) GTEST_SKIP() << drive.Why();
  const MachineState before = TakeMachineState(L"Q:\\");
  LogTail log("Install");
  const ProcessResult r = Install(L"tessaly_setup_test.exe", L"/path:Q:\\Tessaly");
  EXPECT_EQ(r.exitCode, 1u) << log.Text();
  ExpectSameMachine(before, Settled(L"Q:\\", false), "a full disk");
  ExpectNoJournal();
}

// A script error once the files, the registry, the shortcuts, the service and the uninstall entry
// are written: the run ends with 2 and all of it is undone.
TEST_F(TessalyTransactionE2E, ScriptErrorAtTheEndUndoesEverything) {
  const MachineState before = TakeMachineState(Folder());
  LogTail log("Install");
  const ProcessResult r = InstallHere(L"tessaly_setup_fail.exe");
  EXPECT_EQ(r.exitCode, 2u);
  EXPECT_NE(log.Text().find("the install fails after everything was written"), std::string::npos) << log.Text();
  ExpectSameMachine(before, Settled(Folder(), false), "a script error");
  EXPECT_FALSE(FileExists(Folder()));
  EXPECT_EQ(ServiceState(kServiceName), 0u);
  ExpectNoJournal();
}

// The user's Abort at a file that cannot be deleted (a silent run answers Abort): the run ends
// with 3, what was written before (files, registry) is undone, the file stays as it was.
TEST_F(TessalyTransactionE2E, AbortAtALockedFileUndoesEverything) {
  WriteTextFile(DesktopLink(), "the user's own file where the old shortcut was");
  const MachineState before = TakeMachineState(Folder());
  {
    const UniqueFileHandle holder = hold_exclusively(DesktopLink());
    ASSERT_TRUE(holder);
    EXPECT_EQ(InstallHere(L"tessaly_setup_test.exe").exitCode, 3u);
  }
  ExpectSameMachine(before, Settled(Folder(), false), "Abort");
  EXPECT_EQ(ReadTextFile(DesktopLink()), "the user's own file where the old shortcut was");
  ExpectNoJournal();
}

// An install over an earlier one that meets a payload file it can neither replace nor move aside:
// it fails and the earlier install is intact, the locked file untouched, the service back.
TEST_F(TessalyTransactionE2E, LockedFileLeavesTheEarlierInstallIntact) {
  ASSERT_EQ(InstallHere(L"tessaly_setup_v1.exe").exitCode, 0u);
  const MachineState before = Settled(Folder(), true);
  {
    const UniqueFileHandle holder = hold_exclusively(Folder() + L"\\Tessaly.exe");
    ASSERT_TRUE(holder);
    EXPECT_NE(InstallHere(L"tessaly_setup_v1.exe").exitCode, 0u);
  }
  ExpectSameMachine(before, Settled(Folder(), true), "a locked file");
  ExpectNoJournal();
}

// A silent install ended from outside at points over its run; the next run of the setup rolls the
// unfinished install back (and logs it), then installs: files and registry equal an undisturbed
// install's. After a kill the uninstaller (which recovers first) leaves nothing.
TEST_F(TessalyTransactionE2E, KilledInstallIsRolledBackByTheNextRun) {
  const MachineState clean = TakeMachineState(Folder());
  ASSERT_EQ(InstallHere(L"tessaly_setup_test.exe").exitCode, 0u);
  const MachineState undisturbed = Settled(Folder(), true);
  ExpectNoJournal();
  Clear();

  const std::wstring folder = Folder();
  struct Point {
    const char* name;
    std::function<bool()> reached;
    bool thenUninstall;
  } points[] = {
      {"early: the journal exists", [] { return FileExists(JournalPath(true)); }, false},
      {"mid-extraction", [&] { int n = product_files_in(folder); return n > 0 && n < static_cast<int>(kProductFileCount); }, false},
      {"during registration", [] { return RegKeyExists(HKEY_LOCAL_MACHINE, kProductKey); }, false},
      {"during registration, then the uninstaller", [] { return RegKeyExists(HKEY_LOCAL_MACHINE, kProductKey); }, true},
  };
  for (const Point& p : points) {
    // The point may pass between two looks: try again (a run that ends by itself killed nothing).
    bool killed = false;
    for (int attempt = 0; attempt < 3 && !killed; ++attempt) {
      Clear();
      const std::wstring exe = SetupCopy(L"tessaly_setup_test.exe");
      UniqueHandle setup(StartProcess(L"\"" + exe + L"\" " + PathSwitch() + kHostSilent));
      ASSERT_TRUE(setup) << p.name;
      for (;;) {
        if (p.reached()) {
          killed = TerminateProcess(setup.get(), 99) != FALSE;
          WaitForSingleObject(setup.get(), 10000);
          break;
        }
        if (WaitForSingleObject(setup.get(), 2) == WAIT_OBJECT_0) break;
      }
    }
    ASSERT_TRUE(killed) << p.name << ": never caught the install there";
    WaitForInstallHelpers();
    EXPECT_TRUE(FileExists(JournalPath(true))) << p.name << ": the killed install left no journal";
    if (p.thenUninstall) {
      if (FileExists(Folder() + L"\\Uninstall.exe")) {
        EXPECT_EQ(Uninstall(Folder()).exitCode, 0u) << p.name;
      }
      ExpectSameMachine(clean, Settled(Folder(), false), p.name);
      ExpectNoJournal();
      continue;
    }
    LogTail log("Install");
    ASSERT_EQ(InstallHere(L"tessaly_setup_test.exe").exitCode, 0u) << p.name;
    EXPECT_NE(lower(log.Text()).find("rolled back"), std::string::npos) << p.name << "\n" << log.Text();
    ExpectSameMachine(undisturbed, Settled(Folder(), true), p.name);
    ExpectNoJournal();
  }
}

// 1.0, a failed 2.0 (1.0 stays intact), 2.0 over 1.0 (its old file gone, its new one there, the
// user's kept), 1.0 over 2.0 refused with 11, 2.0 again repairs, /ALLOWDOWNGRADE goes back to 1.0.
TEST_F(TessalyTransactionE2E, UpgradeDowngradeAndRepair) {
  const std::wstring mine = Folder() + L"\\my notes.txt";
  ASSERT_EQ(InstallHere(L"tessaly_setup_v1.exe").exitCode, 0u);
  EXPECT_TRUE(FileExists(Folder() + L"\\v1only.txt"));
  WriteTextFile(mine, "the user's own file");
  const MachineState v1 = Settled(Folder(), true);

  EXPECT_EQ(InstallHere(L"tessaly_setup_v2_fail.exe").exitCode, 2u);
  ExpectSameMachine(v1, Settled(Folder(), true), "a failed 2.0 over 1.0");
  EXPECT_EQ(RegValueText(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayVersion").value_or(L""), L"1.0.0.6");

  ASSERT_EQ(InstallHere(L"tessaly_setup_v2.exe").exitCode, 0u);
  EXPECT_FALSE(FileExists(Folder() + L"\\v1only.txt"));
  EXPECT_TRUE(FileExists(Folder() + L"\\v2only.txt"));
  EXPECT_EQ(ReadTextFile(mine), "the user's own file");
  ExpectProductFiles(Folder());
  EXPECT_EQ(RegValueText(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayVersion").value_or(L""), L"2.0.0.0");
  EXPECT_EQ(RegValueText(HKEY_CURRENT_USER, kProductKey, L"DisplayVersion").value_or(L""), L"2.0.0.0");
  EXPECT_EQ(ServiceState(kServiceName), static_cast<DWORD>(SERVICE_RUNNING));
  const MachineState v2 = Settled(Folder(), true);

  LogTail log("Install");
  EXPECT_EQ(InstallHere(L"tessaly_setup_v1.exe").exitCode, 11u) << log.Text();
  ExpectSameMachine(v2, Settled(Folder(), true), "1.0 over 2.0");

  DeleteFileW((Folder() + L"\\Tessaly.exe").c_str());
  RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kUninstallKey, L"Publisher");
  ASSERT_EQ(InstallHere(L"tessaly_setup_v2.exe").exitCode, 0u);
  ExpectSameMachine(v2, Settled(Folder(), true), "2.0 repairing 2.0");

  ASSERT_EQ(InstallHere(L"tessaly_setup_v1.exe", L" /ALLOWDOWNGRADE").exitCode, 0u);
  EXPECT_TRUE(FileExists(Folder() + L"\\v1only.txt"));
  EXPECT_FALSE(FileExists(Folder() + L"\\v2only.txt"));
  EXPECT_EQ(ReadTextFile(mine), "the user's own file");
  EXPECT_EQ(RegValueText(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayVersion").value_or(L""), L"1.0.0.6");
  ExpectNoJournal();
}

// The uninstall entry as package managers read it, under root (HKLM or HKCU by scope).
static void expect_complete_uninstall_entry(HKEY root, const wchar_t* key, const std::wstring& folder) {
  const std::wstring uninstaller = L"\"" + folder + L"\\Uninstall.exe\"";
  const struct {
    const wchar_t* value;
    std::wstring data;
  } values[] = {
      {L"DisplayName", L"Tessaly"},
      {L"DisplayVersion", L"1.0.0.6"},
      {L"Publisher", L"Tessaly Software"},
      {L"InstallLocation", folder},
      {L"DisplayIcon", folder + L"\\TessalyMain.exe"},
      {L"UninstallString", uninstaller},
      {L"QuietUninstallString", uninstaller + L" /S"},
      {L"NoModify", L"1"},
      {L"NoRepair", L"1"},
      {L"InstallDate", VelUtf8ToWide(TodayText("%Y%m%d"))},
  };
  for (const auto& v : values)
    EXPECT_EQ(RegValueText(root, key, v.value).value_or(L"(missing)"), v.data) << Utf8(v.value);
  EXPECT_EQ(RegValueText(root, key, L"URLInfoAbout").value_or(L"").rfind(L"http://127.0.0.1", 0), 0u);
  // KiB of what was installed: at least the product's files, at most the whole folder.
  unsigned long long least = 0;
  for (const wchar_t* name : kProductFiles) least += file_size(VelJoinPath(folder, name));
  size_t files = 0;
  const unsigned long long most = tree_bytes(folder, &files);
  const unsigned long long size = std::stoull(RegValueText(root, key, L"EstimatedSize").value_or(L"0"));
  EXPECT_GE(size, least / 1024);
  EXPECT_LE(size, most / 1024 + files);
}

// /CURRENTUSER: the folder, the registry, the shortcuts, the COM class and the uninstall entry in
// the user's places, nothing of the machine's; the uninstall removes them; a per-machine install
// afterwards is as before.
TEST_F(TessalyTransactionE2E, PerUserInstallAndUninstall) {
  const std::wstring folder = PerUserInstallFolder();
  const std::wstring programs = SpecialFolder(CSIDL_PROGRAMS) + L"\\Tessaly";
  ASSERT_EQ(Install(L"tessaly_setup_test.exe", L"/CURRENTUSER").exitCode, 0u);
  ExpectProductFiles(folder);
  expect_complete_uninstall_entry(HKEY_CURRENT_USER, kUserUninstallKey, folder);
  EXPECT_EQ(RegValueText(HKEY_CURRENT_USER, kProductKey, L"AppPath").value_or(L""), folder);
  EXPECT_EQ(RegValueText(HKEY_CURRENT_USER, kRunKey, L"Tessaly").value_or(L""),
            L"\"" + folder + L"\\TessalyMain.exe\" /auto");
  EXPECT_EQ(ReadShortcut(programs + L"\\Tessaly.lnk").target, folder + L"\\TessalyMain.exe");
  EXPECT_EQ(ReadShortcut(programs + L"\\卸载Tessaly.lnk").target, folder + L"\\Uninstall.exe");
  EXPECT_EQ(ReadShortcut(DesktopLink()).target, folder + L"\\TessalyMain.exe");
  EXPECT_FALSE(FileExists(StartMenuGroup()));
  WaitForInstallHelpers();
  EXPECT_TRUE(WaitForShellExtension(HKEY_CURRENT_USER, L"Software\\Classes"));
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, std::wstring(L"Software\\Classes\\CLSID\\") + kShellExt64Clsid,
                            KEY_WOW64_64KEY));
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kProductKey));
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
  EXPECT_EQ(ServiceState(kServiceName), 0u);
  ExpectNoJournal();

  EXPECT_EQ(Uninstall(folder).exitCode, 0u);
  WaitForInstallHelpers();
  EXPECT_FALSE(FileExists(folder));
  EXPECT_FALSE(FileExists(programs));
  EXPECT_FALSE(FileExists(DesktopLink()));
  EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, kUserUninstallKey));
  EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, kProductKey));
  EXPECT_FALSE(RegValueText(HKEY_CURRENT_USER, kRunKey, L"Tessaly").has_value());
  EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, std::wstring(L"Software\\Classes\\CLSID\\") + kShellExt64Clsid,
                            KEY_WOW64_64KEY));

  ASSERT_EQ(Install(L"tessaly_setup_test.exe", L"").exitCode, 0u);
  const std::wstring machineFolder = DefaultInstallFolder();
  ExpectProductFiles(machineFolder);
  ExpectProductRegistry(machineFolder, 28800, 13000, 28800);
  ExpectProductShortcuts(machineFolder);
  ExpectServiceAndExtension(machineFolder);
  expect_complete_uninstall_entry(HKEY_LOCAL_MACHINE, kUninstallKey, machineFolder);
  EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, kUserUninstallKey));
  EXPECT_FALSE(FileExists(folder));
}
