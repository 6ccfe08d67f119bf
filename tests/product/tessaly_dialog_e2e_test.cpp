// tessaly_dialog_e2e_test.cpp - the sample product installed through the install dialog under Wine,
// once by mouse and once by keyboard alone: the same installed state as a silent install, and the
// start button launches the application.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "dialogdriver.h"
#include "localhttpserver.h"
#include "processrun.h"
#include "testfs.h"
#include "tessalyexpect.h"
#include "tessalymachine.h"
#include "velstring.h"

using namespace SkinPoints;

namespace {

const DWORD kInstallTimeoutMs = 240000;
const DWORD kExitTimeoutMs = 30000;

class TessalyDialogE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(server_.Port(), 0);
    SetEnvironmentVariableW(L"VEL_T_REPORT_PORT", std::to_wstring(server_.Port()).c_str());
    ClearProductFromMachine(DefaultInstallFolder());
    ClearProductFromMachine(Folder());
  }
  void TearDown() override {
    ClearProductFromMachine(Folder());
    SetEnvironmentVariableW(L"VEL_T_REPORT_PORT", nullptr);
  }
  std::wstring Folder() const { return dir_ / L"Tessaly App"; }
  std::wstring CommandLine(const DoneListener& listener) const {
    return L"\"" + TestBinDir() + L"tessaly_setup_test.exe\"" + listener.Switch();
  }
  // Types the test's folder into the path box and presses install; true once the install ended.
  bool InstallFromTheDialog(DialogDriver& dialog, DoneListener& listener) {
    dialog.Click(kPathBox);
    dialog.ReplaceText(Folder());
    dialog.Click(kInstall);
    return listener.Wait(kInstallTimeoutMs);
  }
  // What the silent install leaves, and the report it sends.
  void ExpectInstalled() {
    ExpectProductFiles(Folder());
    ExpectProductRegistry(Folder(), 28800, 13000, 28800);
    ExpectProductShortcuts(Folder());
    ExpectServiceAndExtension(Folder());
    ExpectInstallReport(server_, 0, 28800, 1);
  }

  ScratchDir dir_{L"tessdlg"};
  LocalHttpServer server_;
};

}  // namespace

TEST_F(TessalyDialogE2E, MouseInstallThenStartLaunchesTheApplication) {
  DoneListener listener;
  DialogDriver dialog(CommandLine(listener));
  ASSERT_TRUE(dialog.HasWindow());
  ASSERT_TRUE(InstallFromTheDialog(dialog, listener)) << "the install did not end";
  Sleep(1000);
  EXPECT_FALSE(HasAppWindow()) << "the completion view waits for the start button";
  dialog.Click(kStart);
  DWORD code = 0xFFFF;
  EXPECT_TRUE(dialog.WaitExit(kExitTimeoutMs, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(WaitUntil(HasAppWindow, 15000)) << "the start button launches the application";
  ExpectInstalled();
}

// Tab to each control, Space to toggle and press, the folder typed, Enter on the start button.
TEST_F(TessalyDialogE2E, KeyboardOnlyInstall) {
  DoneListener listener;
  DialogDriver dialog(CommandLine(listener));
  ASSERT_TRUE(dialog.HasWindow());
  dialog.Keys(VK_TAB, 2);  // the install button, the licence box
  dialog.Key(VK_SPACE);     // not accepted: the install button is disabled and skipped
  dialog.Keys(VK_TAB, 6);   // link, folder, picker, two options, back to the licence box
  dialog.Key(VK_SPACE);     // accepted again
  dialog.Keys(VK_TAB, 2);   // the link, the folder box
  dialog.ReplaceText(Folder());
  dialog.Keys(VK_TAB, 4);   // picker, two options, (the hidden start button,) the install button
  dialog.Key(VK_SPACE);
  ASSERT_TRUE(listener.Wait(kInstallTimeoutMs)) << "the install did not start or end";
  Sleep(1000);
  dialog.Key(VK_RETURN);  // the start button has the focus
  DWORD code = 0xFFFF;
  EXPECT_TRUE(dialog.WaitExit(kExitTimeoutMs, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(WaitUntil(HasAppWindow, 15000));
  ExpectInstalled();
}

// The dialog no longer makes the folder before the install looks: the manifest says the install
// made it, and the silent uninstall takes it.
TEST_F(TessalyDialogE2E, AFolderTheDialogInstallMadeGoesWithTheUninstall) {
  ASSERT_FALSE(FileExists(Folder()));
  {
    DoneListener listener;
    DialogDriver dialog(CommandLine(listener));
    ASSERT_TRUE(dialog.HasWindow());
    ASSERT_TRUE(InstallFromTheDialog(dialog, listener)) << "the install did not end";
    Sleep(1000);
    dialog.Click(kClose);  // the completion view closes without asking
    EXPECT_TRUE(dialog.WaitExit(kExitTimeoutMs));
  }
  ExpectProductFiles(Folder());
  EXPECT_NE(ReadTextFile(Folder() + L"\\Uninst.manifest").find("created-folder yes"), std::string::npos)
      << ReadTextFile(Folder() + L"\\Uninst.manifest");
  RunOptions options;
  options.timeoutMs = kInstallTimeoutMs;
  const ProcessResult u = RunProcess(L"\"" + Folder() + L"\\Uninstall.exe\" /S", options);
  ASSERT_TRUE(u.started);
  ASSERT_FALSE(u.timedOut);
  EXPECT_EQ(u.exitCode, 0u);
  EXPECT_FALSE(FileExists(Folder())) << "the folder the install made is still there";
}
