// tessaly_e2e_test.cpp - complete silent installs and uninstalls of the sample product under Wine.
// The test setup is the shipped one with every address pointed at this test's report server.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <ctime>
#include <thread>
#include <vector>

#include "krbaselog.h"
#include "velstring.h"
#include "velhandle.h"
#include "velpath.h"
#include "localhttpserver.h"
#include "processrun.h"
#include "testfs.h"
#include "utf8text.h"
#include "tessalyexpect.h"
#include "tessalymachine.h"

static const DWORD kRunTimeoutMs = 240000;
// The host splits its command line at every "/": its silent switch goes last, after any
// quoted argument (a quote before the next "/" would become part of its value).
static const wchar_t kHostSilent[] = L" /InstallSlience true";
static std::wstring test_certificate() { return TestBinDir() + L"..\\product\\http.cer"; }


class TessalyE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(server_.Port(), 0);
    UsePort(server_.Port());
    ClearProductFromMachine(DefaultInstallFolder());
    RemoveFromPersonalStore(test_certificate());
  }
  void TearDown() override {
    ClearProductFromMachine(DefaultInstallFolder());
    RemoveFromPersonalStore(test_certificate());
    SetEnvironmentVariableW(L"VEL_T_REPORT_PORT", nullptr);
  }
  static void UsePort(unsigned short port) {
    SetEnvironmentVariableW(L"VEL_T_REPORT_PORT", std::to_wstring(port).c_str());
  }

  // The test setup copied under a file name of the test's choosing, then run.
  ProcessResult Install(const std::wstring& fileName, const std::wstring& args,
                        const wchar_t* source = L"tessaly_setup_test.exe") {
    const std::wstring exe = dir_ / fileName;
    if (!CopyFileW((TestBinDir() + source).c_str(), exe.c_str(), FALSE))
      ADD_FAILURE() << "copying the setup failed: " << GetLastError();
    return Run(L"\"" + exe + L"\" " + args);
  }
  ProcessResult Uninstall(const std::wstring& folder, const std::wstring& args) {
    return Run(L"\"" + folder + L"\\Uninstall.exe\" " + args);
  }
  // A program that never started must not pass for one that ran and exited 0. Under Wine a
  // program file that a process just finished with is now and then refused for a moment: retry.
  static ProcessResult Run(const std::wstring& commandLine) {
    RunOptions options;
    options.timeoutMs = kRunTimeoutMs;
    ProcessResult r;
    DWORD error = 0;
    for (int attempt = 0; attempt < 6 && !r.started; ++attempt) {
      if (attempt > 0) Sleep(500);
      r = RunProcess(commandLine, options);
      if (!r.started) error = GetLastError();
    }
    if (!r.started) ADD_FAILURE() << "could not start (" << error << "): " << Utf8(commandLine);
    return r;
  }
  std::wstring Folder() const { return dir_ / L"Tessaly App"; }
  std::wstring PathSwitch() const { return L"\"/path:" + Folder() + L"\""; }

  ScratchDir dir_{L"tessaly"};
  LocalHttpServer server_;
};

// Working folders of the uninstaller left in the temporary folder.
static int uninstaller_work_folders() {
  int n = 0;
  WIN32_FIND_DATAW found;
  UniqueFindHandle find(FindFirstFileW((VelTempFolder() + L"TUn*.tmp").c_str(), &found));
  if (!find) return 0;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ++n;
  } while (FindNextFileW(find.get(), &found));
  return n;
}

static void expect_product_gone(const std::wstring& folder) {
  EXPECT_FALSE(FileExists(folder)) << Utf8(folder);
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kProductKey));
  EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, kProductKey));
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
  EXPECT_FALSE(RegValueText(HKEY_CURRENT_USER, kRunKey, L"Tessaly").has_value());
  EXPECT_FALSE(FileExists(StartMenuGroup()));
  EXPECT_FALSE(FileExists(DesktopLink()));
  EXPECT_EQ(ServiceState(kServiceName), 0u);
  EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + kShellExt64Clsid, KEY_WOW64_64KEY));
  EXPECT_EQ(CountProcesses(L"TessalyMain.exe"), 0);
}

// The text of a string field of a JSON report, unescaped (\", \\ and \uXXXX below 0x80).
static std::string json_string_field(const std::string& json, const std::string& name) {
  const std::string key = "\"" + name + "\":\"";
  size_t at = json.find(key);
  std::string text;
  if (at == std::string::npos) return "(missing)";
  for (at += key.size(); at < json.size() && json[at] != '"'; ++at) {
    if (json[at] != '\\' || at + 1 >= json.size()) {
      text += json[at];
    } else if (json[++at] == 'u' && at + 4 < json.size()) {
      text += static_cast<char>(std::stoi(json.substr(at + 1, 4), nullptr, 16));
      at += 4;
    } else {
      text += json[at] == 'n' ? '\n' : json[at] == 'r' ? '\r' : json[at] == 't' ? '\t' : json[at];
    }
  }
  return text;
}

TEST_F(TessalyE2E, SilentInstallIntoTheDefaultFolderAndUninstall) {
  LogTail log("Install");
  ProcessResult r = Install(L"tessaly_setup.exe", L"/s");
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0u);
  const std::wstring folder = DefaultInstallFolder();
  ExpectProductFiles(folder);
  ExpectProductRegistry(folder, 28800, 13000, 28800);
  ExpectProductShortcuts(folder);
  ExpectServiceAndExtension(folder);
  ExpectFirewallCommands(log.Text(), folder);
  EXPECT_TRUE(PersonalStoreHas(test_certificate()));
  EXPECT_TRUE(WaitUntil(HasAppWindow, 15000)) << "/s starts the application";
  ExpectInstallReport(server_, 0, 28800, 1);

  const size_t before = server_.Requests().size();
  const int workFolders = uninstaller_work_folders();
  ProcessResult u = Uninstall(folder, L"/S /reason:2,5 \"/suggest:say \\\"hi\\\" \\ now\" /contact:me@example");
  ASSERT_FALSE(u.timedOut);
  EXPECT_EQ(u.exitCode, 0u);
  expect_product_gone(folder);
  EXPECT_EQ(uninstaller_work_folders(), workFolders) << "the working copy's folder stays behind";
  HttpRequestSeen report = WaitForRequest(server_, "/api/UnInstallStat", before);
  EXPECT_NE(report.body.find("\"install_kind\":2"), std::string::npos) << report.body;
  EXPECT_NE(report.body.find("\"union_id\":28800"), std::string::npos) << report.body;
  // The feedback travels as the report's "body": itself JSON, with the user's texts escaped.
  HttpRequestSeen feedback = WaitForRequest(server_, "/api/v1/feedback/add", before);
  EXPECT_EQ(json_string_field(feedback.body, "body"),
            "{\"come_from\":32772, \"content_ids\":\"2,5\", \"uninstsuggest\":\"say\\\"hi\\\"\\\\now\","
            "\"contact\":\"me@example\"}");
}

TEST_F(TessalyE2E, SilentModesTheStartOfTheApplicationAndShortcutFlags) {
  struct Case {
    const wchar_t* fileName;
    const wchar_t* args;
    bool startsApp;
    bool shortcuts;  // desktop, Start menu and Run entry
  } cases[] = {
      {L"tessaly_setup@st.exe", L"", true, true},
      {L"Tessaly_Setup@STT.exe", L"", false, true},
      {L"tessaly_setup.exe", kHostSilent, false, true},
      {L"tessaly_setup@stt@dtc@smc@swc.exe", L"", false, false},
  };
  for (const Case& c : cases) {
    ClearProductFromMachine(Folder());
    ProcessResult r = Install(c.fileName, PathSwitch() + L" " + c.args);
    ASSERT_FALSE(r.timedOut) << Utf8(c.fileName);
    EXPECT_EQ(r.exitCode, 0u) << Utf8(c.fileName);
    EXPECT_TRUE(FileExists(Folder() + L"\\TessalyMain.exe")) << Utf8(c.fileName);
    if (c.startsApp) {
      EXPECT_TRUE(WaitUntil(HasAppWindow, 15000)) << Utf8(c.fileName);
    } else {
      Sleep(3000);
      EXPECT_FALSE(HasAppWindow()) << Utf8(c.fileName);
    }
    EXPECT_EQ(FileExists(DesktopLink()), c.shortcuts) << Utf8(c.fileName);
    EXPECT_EQ(FileExists(StartMenuGroup()), c.shortcuts) << Utf8(c.fileName);
    EXPECT_EQ(RegValueText(HKEY_CURRENT_USER, kProductKey, L"StartMenuShortcutChk").value_or(L""),
              c.shortcuts ? L"1" : L"0");
    EXPECT_EQ(RegValueText(HKEY_CURRENT_USER, kRunKey, L"Tessaly").has_value(), c.shortcuts) << Utf8(c.fileName);
  }
}

TEST_F(TessalyE2E, UnionIdFromTheFileNameAndTheSwitch) {
  struct Case {
    const wchar_t* fileName;
    const wchar_t* args;
    int unionId;
    int oemUnionId;
  } cases[] = {
      {L"tessaly_28850_x.exe", L"", 28850, 13000},
      {L"TESSALY_28850_x-4711.exe", L"", 28850, 4711},
      {L"tessaly_28899_x.exe", L"", 28800, 13000},
      {L"tessaly_28799_x.exe", L"", 28800, 13000},
      {L"tessaly_28850.exe", L"", 28800, 13000},
      {L"tessaly_28850_x.exe", L"-uid=28810", 28810, 13000},
      {L"tessaly_28850_x.exe", L"-uid=abc", 28850, 13000},
  };
  for (const Case& c : cases) {
    ClearProductFromMachine(Folder());
    const size_t before = server_.Requests().size();
    ProcessResult r = Install(c.fileName, PathSwitch() + L" " + c.args + kHostSilent);
    ASSERT_FALSE(r.timedOut) << Utf8(c.fileName);
    EXPECT_EQ(r.exitCode, 0u) << Utf8(c.fileName);
    const std::wstring id = std::to_wstring(c.unionId);
    EXPECT_EQ(RegValueText(HKEY_CURRENT_USER, kProductKey, L"UnionId").value_or(L""), id) << Utf8(c.fileName);
    EXPECT_EQ(RegValueText(HKEY_LOCAL_MACHINE, kProductKey, L"UnionId").value_or(L""), id) << Utf8(c.fileName);
    EXPECT_EQ(RegValueText(HKEY_CURRENT_USER, kProductKey, L"OEMUnionId").value_or(L""),
              std::to_wstring(c.oemUnionId))
        << Utf8(c.fileName);
    ExpectInstallReport(server_, before, c.unionId, 1);
  }
}

TEST_F(TessalyE2E, PathSwitchOverridesThePreviousFolder) {
  const std::wstring previous = dir_ / L"Previous";
  struct Case {
    bool pathSwitch;
    std::wstring folder;
  } cases[] = {{true, Folder()}, {false, previous}};
  for (const Case& c : cases) {
    ClearProductFromMachine(Folder());
    RemoveTree(previous);
    SetRegText(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation", previous);
    ProcessResult r = Install(L"tessaly_setup.exe", (c.pathSwitch ? PathSwitch() : L"") + kHostSilent);
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_TRUE(FileExists(c.folder + L"\\TessalyMain.exe")) << Utf8(c.folder);
    EXPECT_EQ(RegValueText(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation").value_or(L""), c.folder);
    EXPECT_EQ(FileExists(previous + L"\\TessalyMain.exe"), !c.pathSwitch);
  }
}

TEST_F(TessalyE2E, CoverInstallKeepsTheExistingUnionId) {
  SetRegDword(HKEY_CURRENT_USER, kProductKey, L"UnionId", 28805);
  SetRegDword(HKEY_CURRENT_USER, kProductKey, L"Version", 1);
  SetRegText(HKEY_CURRENT_USER, kProductKey, L"AppPath", L"C:\\elsewhere");
  ProcessResult r = Install(L"tessaly_setup.exe", L"/s " + PathSwitch());
  EXPECT_EQ(r.exitCode, 0u);
  ExpectProductRegistry(Folder(), 28800, 13000, 28805);
  ExpectInstallReport(server_, 0, 28805, 3);
}

TEST_F(TessalyE2E, LockedPayloadFileIsMovedAside) {
  LogTail log("Install");
  MakeDirs(Folder());
  const std::wstring locked = Folder() + L"\\Tessaly.exe";
  WriteTextFile(locked, "an older Tessaly.exe");
  // Open as a running program holds its file: no writing, but renaming is allowed.
  UniqueFileHandle holder(CreateFileW(locked.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder);
  ProcessResult r = Install(L"tessaly_setup.exe", PathSwitch() + kHostSilent);
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_EQ(ReadTextFile(locked), ReadTextFile(TestBinDir() + L"Tessaly.exe"));
  // The install transaction keeps the held file aside (a rename, which its holder allows) before
  // the new one is written; the commit deletes it, which takes effect once its holder lets go.
  const std::string text = log.Text();
  EXPECT_NE(text.find("old versions deleted"), std::string::npos) << text;
  holder.reset();
  for (const std::wstring& name : FolderNames(Folder()))
    EXPECT_EQ(name.find(L".~vel"), std::wstring::npos) << Utf8(name) << " stayed";
  ExpectProductFiles(Folder());
}

TEST_F(TessalyE2E, InstallOverTheRunningApplicationEndsItFirst) {
  ASSERT_EQ(Install(L"tessaly_setup.exe", PathSwitch() + kHostSilent).exitCode, 0u);
  UniqueHandle app(StartProcess(L"\"" + Folder() + L"\\TessalyMain.exe\""));
  ASSERT_TRUE(app);
  ASSERT_TRUE(WaitUntil(HasAppWindow, 15000));
  const size_t before = server_.Requests().size();
  ProcessResult r = Install(L"tessaly_setup.exe", PathSwitch() + kHostSilent);
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_EQ(WaitForSingleObject(app.get(), 0), WAIT_OBJECT_0) << "still running after the install";
  ExpectProductFiles(Folder());
  ExpectInstallReport(server_, before, 28800, 3);
}

TEST_F(TessalyE2E, FailingReportIsLoggedAndTheInstallCompletes) {
  LogTail log("Install");
  UsePort(LocalHttpServer::ClosedPort());
  ProcessResult r = Install(L"tessaly_setup.exe", L"/s " + PathSwitch());
  EXPECT_EQ(r.exitCode, 0u);
  ExpectProductRegistry(Folder(), 28800, 13000, 28800);
  EXPECT_NE(log.Text().find("start install report info"), std::string::npos);
  // The shipped setup reports to 127.0.0.1:8088, where no test server listens.
  ClearProductFromMachine(Folder());
  r = Install(L"setup.exe", PathSwitch() + kHostSilent, L"setup.exe");
  EXPECT_EQ(r.exitCode, 0u);
  ExpectProductFiles(Folder());
}

TEST_F(TessalyE2E, UninstallerAsksFirstAndTellsWhenDone) {
  ASSERT_EQ(Install(L"tessaly_setup.exe", PathSwitch() + kHostSilent).exitCode, 0u);
  struct Case {
    int answer;
    DWORD exitCode;
    bool removed;
  } cases[] = {{IDNO, 1, false}, {IDYES, 0, true}};
  for (const Case& c : cases) {
    BoxAnswer confirm, done;
    std::thread user([&] {
      confirm = AnswerMessageBox(L"Tessaly 卸载", c.answer, 60000);
      if (!c.removed) return;
      // The same caption again: only once the question has gone.
      WaitUntil([] { return !FindWindowW(L"#32770", L"Tessaly 卸载"); }, 10000);
      done = AnswerMessageBox(L"Tessaly 卸载", IDOK, 120000);
    });
    ProcessResult u = Uninstall(Folder(), L"");
    user.join();
    EXPECT_TRUE(confirm.found);
    EXPECT_EQ(confirm.text, L"确定要卸载 Tessaly 吗？");
    EXPECT_EQ(u.exitCode, c.exitCode);
    EXPECT_EQ(FileExists(Folder() + L"\\TessalyMain.exe"), !c.removed);
    EXPECT_EQ(RegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey), !c.removed);
    if (c.removed) {
      EXPECT_EQ(done.text, L"Tessaly 已卸载。");
    }
  }
}

// A folder the user already had, named as the install folder: the uninstall takes what the
// install wrote and leaves the rest, the folder included.
TEST_F(TessalyE2E, UninstallLeavesTheUsersFilesInAFolderThatWasThere) {
  const std::wstring folder = dir_ / L"Games";
  const wchar_t* const mine[] = {L"save.dat", L"mods\\mod.txt", L"log\\mine.log"};
  MakeDirs(folder + L"\\mods");
  MakeDirs(folder + L"\\log");
  for (const wchar_t* name : mine) WriteTextFile(VelJoinPath(folder, name), "the user's");
  ASSERT_EQ(Install(L"tessaly_setup.exe", L"\"/path:" + folder + L"\"" + kHostSilent).exitCode, 0u);
  ExpectProductFiles(folder);
  ProcessResult u = Uninstall(folder, L"/S");
  ASSERT_FALSE(u.timedOut);
  EXPECT_EQ(u.exitCode, 0u);
  for (const wchar_t* name : mine) EXPECT_TRUE(FileExists(VelJoinPath(folder, name))) << Utf8(name);
  for (const wchar_t* name : kProductFiles) EXPECT_FALSE(FileExists(VelJoinPath(folder, name))) << Utf8(name);
  EXPECT_FALSE(FileExists(folder + L"\\Uninst.manifest"));
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
}

// The working copy's /from: may name any folder; one without the install's manifest loses only
// files with the product's own names.
TEST_F(TessalyE2E, FromSwitchWithoutAManifestRemovesOnlyProductFiles) {
  ASSERT_EQ(Install(L"tessaly_setup.exe", PathSwitch() + kHostSilent).exitCode, 0u);
  const std::wstring work = dir_ / L"work";
  MakeDirs(work);
  for (const wchar_t* name : {L"Uninstall.exe", L"Uninst.dar0", L"Uninst.dar1"})
    ASSERT_TRUE(CopyFileW(VelJoinPath(Folder(), name).c_str(), VelJoinPath(work, name).c_str(), FALSE));
  const std::wstring other = dir_ / L"Documents";
  MakeDirs(other + L"\\sub");
  for (const wchar_t* name : {L"report.docx", L"sub\\a.txt", L"Tessaly.exe"})
    WriteTextFile(VelJoinPath(other, name), "the user's");
  ProcessResult u = Run(L"\"" + work + L"\\Uninstall.exe\" /S \"/from:" + other + L"\"");
  ASSERT_FALSE(u.timedOut);
  EXPECT_EQ(u.exitCode, 0u);
  EXPECT_TRUE(FileExists(other + L"\\report.docx"));
  EXPECT_TRUE(FileExists(other + L"\\sub\\a.txt"));
  EXPECT_FALSE(FileExists(other + L"\\Tessaly.exe"));
}

// A silent run into a folder the rule refuses ends with 9, says why in the log and leaves nothing:
// no files at the place the text names, no registry entries, no service.
TEST_F(TessalyE2E, SilentInstallIntoARefusedFolderEndsWith9AndLeavesNothing) {
  wchar_t windows[MAX_PATH] = L"";
  GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring drive = std::wstring(windows).substr(0, 2);
  struct Case {
    std::wstring pathSwitch;
    std::wstring resolved;  // where the old setup installed; empty: nowhere to look
  } cases[] = {
      {L"/path:" + drive + L"\\", drive + L"\\"},
      {L"/path:" + std::wstring(windows), windows},
      {L"/path:" + std::wstring(windows) + L"\\Tessaly", std::wstring(windows) + L"\\Tessaly"},
      {L"\"/path:" + SpecialFolder(CSIDL_PROGRAM_FILES) + L"\"", SpecialFolder(CSIDL_PROGRAM_FILES)},
      {L"/path:" + drive + L"TessalyRelative", L""},
      {L"/path:%VEL_T_NO_SUCH%\\Tessaly", L""},
      {L"/path:\\\\127.0.0.1\\c$\\Tessaly", L""},
  };
  for (const Case& c : cases) {
    const std::string label = Utf8(c.pathSwitch);
    // Only a folder the run itself made may be removed afterwards: the root, the Windows and the
    // Program Files folders are the machine's own.
    const bool existedBefore = !c.resolved.empty() && FileExists(c.resolved);
    LogTail log("Install");
    ProcessResult r = Install(L"tessaly_setup.exe", c.pathSwitch + kHostSilent);
    ASSERT_FALSE(r.timedOut) << label;
    EXPECT_EQ(r.exitCode, 9u) << label;
    EXPECT_NE(log.Text().find("install ends with code 9"), std::string::npos) << label << log.Text();
    if (!c.resolved.empty()) {
      EXPECT_FALSE(FileExists(VelJoinPath(c.resolved, L"TessalyMain.exe"))) << label;
      EXPECT_FALSE(FileExists(VelJoinPath(c.resolved, L"Uninst.manifest"))) << label;
    }
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey)) << label;
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kProductKey)) << label;
    EXPECT_EQ(ServiceState(kServiceName), 0u) << label;
    if (!c.resolved.empty() && !existedBefore) RemoveTree(c.resolved);
    ClearProductFromMachine();
  }
}

// A folder given with forward slashes, a ".." step, a variable and trailing separators is installed
// into and recorded in its normal form: the uninstall entry and the Run value name the real folder.
TEST_F(TessalyE2E, PathSwitchIsStoredInItsNormalForm) {
  SetEnvironmentVariableW(L"VEL_T_DIR", dir_.path().c_str());
  std::wstring typed = L"%VEL_T_DIR%/x/../Tessaly App//";
  const ProcessResult r = Install(L"tessaly_setup.exe", L"\"/path:" + typed + L"\"" + kHostSilent);
  SetEnvironmentVariableW(L"VEL_T_DIR", nullptr);
  EXPECT_EQ(r.exitCode, 0u);
  ExpectProductFiles(Folder());
  EXPECT_EQ(RegValueText(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation").value_or(L""), Folder());
  EXPECT_EQ(RegValueText(HKEY_LOCAL_MACHINE, kUninstallKey, L"UninstallString").value_or(L""),
            L"\"" + Folder() + L"\\Uninstall.exe\"");
  EXPECT_EQ(RegValueText(HKEY_CURRENT_USER, kRunKey, L"Tessaly").value_or(L""),
            L"\"" + Folder() + L"\\TessalyMain.exe\" /auto");
}
