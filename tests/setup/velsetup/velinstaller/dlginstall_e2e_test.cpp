// dlginstall_e2e_test.cpp - the test installer's dialog under Wine, driven by posted mouse and key
// input: its size per DPI, the licence box, path checks, closing, one install per run, and what
// reaches the scripts and the statistics receiver.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <tlhelp32.h>

#include <atomic>
#include <string>
#include <thread>

#include "dialogdriver.h"
#include "loopback.h"
#include "processrun.h"
#include "testfs.h"
#include "velstring.h"

using namespace SkinPoints;

namespace {

const DWORD kExitTimeoutMs = 30000;
const unsigned short kDispatchPort = 8700;

// Ends the running copies of a program of this test (by process id); how many there were.
int end_program(const wchar_t* exeName) {
  int n = 0;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, exeName) != 0) continue;
    ++n;
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID)) {
      TerminateProcess(process, 0);
      CloseHandle(process);
    }
  }
  CloseHandle(snapshot);
  return n;
}

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// One interactive run of the test installer with its steering variables.
class DialogRun {
 public:
  explicit DialogRun(const std::wstring& scenario = L"", const std::wstring& extraArgs = L"") : dir_(L"dlg") {
    trace_ = dir_ / L"trace.txt";
    SetEnvironmentVariableW(L"VEL_T_TRACE", trace_.c_str());
    SetEnvironmentVariableW(L"VEL_T_SCENARIO", scenario.c_str());
    SetEnvironmentVariableW(L"VEL_T_INSTALL_PATH", (dir_ / L"Product").c_str());
    SetEnvironmentVariableW(L"VEL_T_RELEASE", (dir_ / L"release").c_str());
    // A listener of its own tells when the install has ended, unless the test names one.
    const bool ownListener = extraArgs.find(L"/InstallListenWnd") == std::wstring::npos;
    if (ownListener) listener_.reset(new DoneListener());
    driver_.reset(new DialogDriver(L"\"" + TestBinDir() + L"velsetup_test.exe\"" + extraArgs +
                                   (ownListener ? listener_->Switch() : std::wstring())));
  }
  ~DialogRun() {
    driver_.reset();
    for (const wchar_t* name : {L"VEL_T_TRACE", L"VEL_T_SCENARIO", L"VEL_T_INSTALL_PATH", L"VEL_T_RELEASE",
                                L"VEL_T_GUID", L"VEL_T_NOCOMPLETE", L"VEL_T_LICENCE", L"VEL_T_STARTUP",
                                L"VEL_T_DESKTOP", L"VEL_T_STATHOST", L"VEL_T_APPID"})
      SetEnvironmentVariableW(name, nullptr);
  }
  DialogDriver& Dialog() { return *driver_; }
  std::string Events() const { return ReadTextFile(trace_); }
  bool WaitEvent(const std::string& text, DWORD ms = 20000) const { return WaitForFileText(trace_, text, ms); }
  void Release() { WriteTextFile(dir_ / L"release", "go"); }
  std::wstring Folder() const { return dir_ / L"Product"; }
  // Closes the completion view (no question there) once the install has ended, and waits for the
  // program's end.
  DWORD CloseCompleted() {
    if (listener_) {
      EXPECT_TRUE(listener_->Wait(kExitTimeoutMs)) << "the install did not end";
    }
    Sleep(300);  // the view changes right after the done message
    driver_->Click(kClose);
    DWORD code = 0xFFFF;
    EXPECT_TRUE(driver_->WaitExit(kExitTimeoutMs, &code)) << "still running after the close button";
    return code;
  }

 private:
  ScratchDir dir_;
  std::wstring trace_;
  std::unique_ptr<DoneListener> listener_;
  std::unique_ptr<DialogDriver> driver_;
};

// A statistics dispatch endpoint on this machine (by default the library's port).
class DispatchReceiver {
 public:
  explicit DispatchReceiver(unsigned short port = kDispatchPort) {
    socket_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bound_ = bind(socket_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
  }
  ~DispatchReceiver() { closesocket(socket_); }
  bool Bound() const { return bound_; }
  // The datagrams that arrive within the time, one after another.
  std::string Receive(DWORD timeoutMs) {
    std::string all;
    for (DWORD waited = 0; waited < timeoutMs; waited += 100) {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(socket_, &set);
      timeval wait = {0, 100000};
      if (select(0, &set, nullptr, nullptr, &wait) != 1) continue;
      char buffer[4096];
      const int n = recv(socket_, buffer, sizeof buffer, 0);
      if (n > 0) all.append(buffer, static_cast<size_t>(n)).append("\n");
    }
    return all;
  }

 private:
  WinsockUser winsock_;
  SOCKET socket_ = INVALID_SOCKET;
  bool bound_ = false;
};

}  // namespace

TEST(DialogE2E, OpensAtTheSizeOfItsMonitorsScaleAndClosesAfterAsking) {
  const struct {
    DWORD dpi;
    SIZE size;
  } cases[] = {{96, {600, 460}}, {120, {750, 575}}};
  for (const auto& c : cases) {
    const DisplayDpi dpi(c.dpi);
    DialogRun run;
    DialogDriver& dialog = run.Dialog();
    ASSERT_TRUE(dialog.HasWindow()) << c.dpi;
    EXPECT_EQ(dialog.ClientSize().cx, c.size.cx) << c.dpi;
    EXPECT_EQ(dialog.ClientSize().cy, c.size.cy) << c.dpi;
    wchar_t title[64] = {};
    GetWindowTextW(dialog.Window(), title, 64);
    EXPECT_STREQ(title, L"VelTest安装");
    // Cancel keeps the dialog, OK ends the run.
    for (int answer : {IDCANCEL, IDOK}) {
      BoxAnswer box;
      std::thread user([&] { box = AnswerMessageBox(L"提醒", answer, 10000); });
      dialog.Click(kClose);
      user.join();
      EXPECT_EQ(box.text, L"您确定要退出安装程序？");
      // The same caption again: only once this box has gone.
      for (int i = 0; i < 50 && FindWindowW(L"#32770", L"提醒"); ++i) Sleep(100);
    }
    DWORD code = 0xFFFF;
    EXPECT_TRUE(dialog.WaitExit(kExitTimeoutMs, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(run.Events(), "BeforeInit\n");
  }
}

// The dialog takes its icons from the setup program's icon group 128: it is there, and loads at
// the sizes the window asks for.
TEST(DialogE2E, TheSetupProgramCarriesItsIcon) {
  const HMODULE setup = LoadLibraryExW((TestBinDir() + L"velsetup_test.exe").c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_TRUE(setup);
  EXPECT_TRUE(FindResourceW(setup, MAKEINTRESOURCEW(128), MAKEINTRESOURCEW(14))) << "RT_GROUP_ICON";
  for (int side : {16, 32, 48}) {
    const HICON icon = static_cast<HICON>(LoadImageW(setup, MAKEINTRESOURCEW(128), IMAGE_ICON, side, side, 0));
    EXPECT_TRUE(icon) << side;
    ICONINFO info = {};
    BITMAP bitmap = {};
    if (icon && GetIconInfo(icon, &info)) {
      GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
      EXPECT_EQ(bitmap.bmWidth, side);
      if (info.hbmColor) DeleteObject(info.hbmColor);
      if (info.hbmMask) DeleteObject(info.hbmMask);
    }
    if (icon) DestroyIcon(icon);
  }
  FreeLibrary(setup);
}

TEST(DialogE2E, LicenceBoxGatesTheInstallButton) {
  DialogRun run;
  DialogDriver& dialog = run.Dialog();
  ASSERT_TRUE(dialog.HasWindow());
  dialog.Click(kLicence);  // unchecked: the button is disabled
  dialog.Click(kInstall);
  Sleep(1000);
  EXPECT_EQ(run.Events(), "BeforeInit\n");
  dialog.Click(kLicence);
  dialog.Click(kInstall);
  ASSERT_TRUE(run.WaitEvent("BeforeComplete")) << run.Events();
  const std::string events = run.Events();
  EXPECT_NE(events.find("BeforeInstall ss=nil path=" + VelWideToUtf8(run.Folder()) + "\n"), std::string::npos)
      << events;
  EXPECT_NE(events.find("options licence=true autostart=true menu=true\n"), std::string::npos) << events;
  EXPECT_EQ(run.CloseCompleted(), 0u);
  EXPECT_EQ(run.Events().find("AfterComplete"), std::string::npos) << "closed without launching";
}

// Relative, drive-relative, a drive root, a network path, an unknown variable, the Windows folder
// itself: the path message, and nothing reaches the scripts.
TEST(DialogE2E, InvalidFolderIsRefusedWithItsMessage) {
  wchar_t windows[MAX_PATH] = L"";
  GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring drive = std::wstring(windows).substr(0, 2);
  const std::wstring paths[] = {L"relative\\folder", L"\\\\server\\share\\Product", drive + L"VelDriveRelative",
                                drive + L"\\", L"%VEL_T_NO_SUCH%\\Product", windows};
  for (const std::wstring& path : paths) {
    DialogRun run;
    DialogDriver& dialog = run.Dialog();
    ASSERT_TRUE(dialog.HasWindow());
    dialog.Click(kAutoStart);  // the options are not written either
    dialog.Click(kPathBox);
    dialog.ReplaceText(path);
    BoxAnswer box;
    std::thread user([&] { box = AnswerMessageBox(L"错误", IDOK, 10000); });
    dialog.Click(kInstall);
    user.join();
    EXPECT_TRUE(box.found) << VelWideToUtf8(path);
    EXPECT_EQ(box.text, L"安装路径非法，请重新修改！") << VelWideToUtf8(path);
    EXPECT_EQ(run.Events(), "BeforeInit\n") << VelWideToUtf8(path);
    BoxAnswer confirm;
    std::thread closer([&] { confirm = AnswerMessageBox(L"提醒", IDOK, 10000); });
    dialog.Click(kClose);
    closer.join();
    EXPECT_TRUE(dialog.WaitExit(kExitTimeoutMs));
  }
}

// The licence link opens what global_licence_url names, through the explorer-level launch: here a
// program of the test's, which must come up while the dialog stays as it was.
TEST(DialogE2E, TheLicenceLinkOpensItsAddress) {
  const ScratchDir licence(L"lic");
  const std::wstring program = licence / L"VelLicence.exe";
  ASSERT_TRUE(CopyFileW((TestBinDir() + L"velsleeper.exe").c_str(), program.c_str(), FALSE));
  SetEnvironmentVariableW(L"VEL_T_LICENCE", program.c_str());
  DialogRun run;
  DialogDriver& dialog = run.Dialog();
  ASSERT_TRUE(dialog.HasWindow());
  dialog.Click(kLicenceLink);
  int started = 0;
  for (int i = 0; i < 100 && (started = end_program(L"VelLicence.exe")) == 0; ++i) Sleep(100);
  EXPECT_EQ(started, 1) << "the licence address was not opened";
  EXPECT_EQ(run.Events(), "BeforeInit\n") << "a click on the link starts nothing else";
  BoxAnswer confirm;
  std::thread closer([&] { confirm = AnswerMessageBox(L"提醒", IDOK, 10000); });
  dialog.Click(kClose);
  closer.join();
  EXPECT_TRUE(dialog.WaitExit(kExitTimeoutMs));
}

// Without the completion view the application starts as soon as the bar is full, the last
// event runs and the dialog closes by itself.
TEST(DialogE2E, WithoutTheCompletionViewTheApplicationStartsAtOnce) {
  SetEnvironmentVariableW(L"VEL_T_NOCOMPLETE", L"1");
  DialogRun run;
  DialogDriver& dialog = run.Dialog();
  ASSERT_TRUE(dialog.HasWindow());
  // The application is started from global_install_path, where the test puts one.
  MakeDirs(run.Folder());
  ASSERT_TRUE(CopyFileW((TestBinDir() + L"velsleeper.exe").c_str(), (run.Folder() + L"\\VelTestMain.exe").c_str(),
                        FALSE));
  dialog.Click(kInstall);
  DWORD code = 0xFFFF;
  EXPECT_TRUE(dialog.WaitExit(kExitTimeoutMs, &code)) << run.Events();
  EXPECT_EQ(code, 0u);
  EXPECT_NE(run.Events().find("AfterComplete\n"), std::string::npos) << run.Events();
  EXPECT_EQ(end_program(L"VelTestMain.exe"), 1) << "the application was not started";
}

// Alt+F4, the system menu and a plain close message while the worker runs would end the process
// under the install; a done message from anyone but the worker must not end the install either.
TEST(DialogE2E, ClosingIsRefusedWhileTheWorkerRuns) {
  DoneListener listener;
  DialogRun run(L"hold", listener.Switch());
  DialogDriver& dialog = run.Dialog();
  ASSERT_TRUE(dialog.HasWindow());
  dialog.Click(kInstall);
  ASSERT_TRUE(run.WaitEvent("OnInstall"));
  DWORD_PTR answer = 0;
  EXPECT_TRUE(SendMessageTimeoutW(dialog.Window(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer))
      << "the dialog waits for the install event";
  PostMessageW(dialog.Window(), WM_CLOSE, 0, 0);
  PostMessageW(dialog.Window(), WM_SYSCOMMAND, SC_CLOSE, 0);
  PostMessageW(dialog.Window(), WM_SYSKEYDOWN, VK_F4, 1 << 29);
  PostMessageW(dialog.Window(), 11032, 0, 0);
  Sleep(2000);
  EXPECT_TRUE(dialog.HasWindow()) << "closed under the running install";
  EXPECT_EQ(listener.Count(), 0) << "finished before the worker";
  run.Release();
  ASSERT_TRUE(run.WaitEvent("BeforeComplete"));
  for (int i = 0; i < 50 && listener.Count() == 0; ++i) Sleep(100);
  EXPECT_EQ(listener.Count(), 1);
  EXPECT_NE(run.Events().find("BeforeComplete progress=true\n"), std::string::npos)
      << "the progress written during the event arrives after it: " << run.Events();
  EXPECT_EQ(run.CloseCompleted(), 0u);
}

// os.exit on the install worker while the dialog paints and ticks its progress timer: the process
// ends with the script's code through the one process end (the listener told once), with no
// static destructor racing the UI thread. abort() there is an internal error of its own code.
TEST(DialogE2E, TheInstallWorkersEndKeepsItsCodeWhileTheDialogRuns) {
  const struct {
    const wchar_t* scenario;
    DWORD code;
  } cases[] = {{L"worker_exit", 6}, {L"abort", 8}};
  for (const auto& c : cases) {
    SetEnvironmentVariableW(L"VEL_T_EXIT", L"6");
    DoneListener listener;
    DialogRun run(c.scenario, listener.Switch());
    DialogDriver& dialog = run.Dialog();
    ASSERT_TRUE(dialog.HasWindow());
    dialog.Click(kInstall);
    DWORD code = 0xFFFF;
    EXPECT_TRUE(dialog.WaitExit(kExitTimeoutMs, &code)) << run.Events();
    SetEnvironmentVariableW(L"VEL_T_EXIT", nullptr);
    EXPECT_EQ(code, c.code) << VelWideToUtf8(c.scenario);
    EXPECT_NE(run.Events().find("OnInstall\n"), std::string::npos) << run.Events();
    for (int i = 0; i < 50 && listener.Count() == 0; ++i) Sleep(20);
    EXPECT_EQ(listener.Count(), 1) << VelWideToUtf8(c.scenario);
  }
}

// A listener that never answers holds the dialog for the send's time-out at most.
TEST(DialogE2E, HungListenerDoesNotHoldTheDialog) {
  std::atomic<bool> stop{false};
  std::atomic<HWND> hung{nullptr};
  std::thread owner([&] {
    const HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    hung.store(window);
    while (!stop.load()) Sleep(20);  // never looks at its messages
    DestroyWindow(window);
  });
  while (!hung.load()) Sleep(5);
  const std::wstring listener =
      L" /InstallListenWnd " + std::to_wstring(static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(hung.load())));
  {
    DialogRun run(L"", listener);
    DialogDriver& dialog = run.Dialog();
    ASSERT_TRUE(dialog.HasWindow());
    dialog.Click(kInstall);
    ASSERT_TRUE(run.WaitEvent("BeforeComplete"));
    Sleep(8000);  // the five seconds of the send, then the completion view
    EXPECT_EQ(run.CloseCompleted(), 0u);
  }
  stop.store(true);
  owner.join();
}

// A script's message box in VELSE_BeforeInstall runs its own message loop: a second press of the
// install button there must not start a second install.
TEST(DialogE2E, SecondPressWhileBeforeInstallAsksStartsNothing) {
  DialogRun run(L"box");
  DialogDriver& dialog = run.Dialog();
  ASSERT_TRUE(dialog.HasWindow());
  BoxAnswer box;
  std::thread user([&] {
    for (int i = 0; i < 100 && !FindWindowW(L"#32770", L"VelTestBox"); ++i) Sleep(100);
    dialog.Click(kInstall);
    Sleep(500);
    box = AnswerMessageBox(L"VelTestBox", IDOK, 10000);
  });
  dialog.Click(kInstall);
  user.join();
  ASSERT_TRUE(box.found);
  ASSERT_TRUE(run.WaitEvent("BeforeComplete"));
  EXPECT_EQ(count_of(run.Events(), "BeforeInstall"), 1) << run.Events();
  EXPECT_EQ(count_of(run.Events(), "OnInstall"), 1) << run.Events();
  EXPECT_FALSE(FindWindowW(L"#32770", L"VelTestBox")) << "a second box";
  EXPECT_EQ(run.CloseCompleted(), 0u);
}

// With a mutex name of its own the guard carries no app id, but the statistics still report the
// configured one (917, of which the library keeps the low byte). The option actions report what
// the install does: the desktop shortcut as the script has it (the skin has no option for it) and
// the autostart option as configured and clicked.
TEST(DialogE2E, StatisticsGetTheConfiguredAppIdAndTheOptions) {
  struct Case {
    const wchar_t* guid;
    const wchar_t* startup;  // VEL_T_STARTUP
    const wchar_t* desktop;  // VEL_T_DESKTOP
    bool clickAutoStart;
    const char* actions;
  } cases[] = {
      {nullptr, nullptr, nullptr, false, "[25103,25105]"},
      {L"Local\\VelTestDialogGuard", L"off", L"off", false, "[25104,25106]"},
      {nullptr, nullptr, nullptr, true, "[25103,25106]"},
  };
  for (const Case& c : cases) {
    DispatchReceiver receiver;
    ASSERT_TRUE(receiver.Bound()) << "127.0.0.1:8700 is taken";
    if (c.guid) SetEnvironmentVariableW(L"VEL_T_GUID", c.guid);
    if (c.startup) SetEnvironmentVariableW(L"VEL_T_STARTUP", c.startup);
    if (c.desktop) SetEnvironmentVariableW(L"VEL_T_DESKTOP", c.desktop);
    DialogRun run;
    DialogDriver& dialog = run.Dialog();
    ASSERT_TRUE(dialog.HasWindow());
    if (c.clickAutoStart) dialog.Click(kAutoStart);
    dialog.Click(kInstall);
    ASSERT_TRUE(run.WaitEvent("BeforeComplete"));
    EXPECT_EQ(run.CloseCompleted(), 0u);
    const std::string reports = receiver.Receive(3000);
    EXPECT_NE(reports.find("\"event\":\"offline\""), std::string::npos) << reports;
    EXPECT_NE(reports.find("\"app_id\":149"), std::string::npos) << reports;
    EXPECT_NE(reports.find(std::string("\"actions\":") + c.actions), std::string::npos) << c.actions << reports;
  }
}

// The statistics go where the configuration says, and nowhere without a host: the module is not
// started, so not even its offline report leaves. A receiver on the default port and one on
// another port see what each run sent.
TEST(DialogE2E, StatisticsGoToTheConfiguredHostAndNowhereWithoutOne) {
  const unsigned short kOtherPort = 8701;
  struct Case {
    const wchar_t* host;  // VEL_T_STATHOST
    bool atDefault, atOther;
  } cases[] = {{L"(none)", false, false}, {L"", false, false}, {L"127.0.0.1:8701", false, true},
               {L"127.0.0.1", true, false}, {L"127.0.0.1:", false, false}};
  for (const Case& c : cases) {
    DispatchReceiver atDefault, atOther(kOtherPort);
    ASSERT_TRUE(atDefault.Bound() && atOther.Bound()) << "127.0.0.1:8700 or :8701 is taken";
    SetEnvironmentVariableW(L"VEL_T_STATHOST", c.host);
    SetEnvironmentVariableW(L"VEL_T_APPID", L"467");
    DialogRun run;
    DialogDriver& dialog = run.Dialog();
    ASSERT_TRUE(dialog.HasWindow());
    dialog.Click(kInstall);
    ASSERT_TRUE(run.WaitEvent("BeforeComplete"));
    EXPECT_EQ(run.CloseCompleted(), 0u);
    // Other programs on this machine may report to the same port: only this run's app id (467, of
    // which the library keeps 211) counts.
    const std::string ours = "\"app_id\":211";
    const std::string sentToDefault = atDefault.Receive(2000), sentToOther = atOther.Receive(1000);
    EXPECT_EQ(sentToDefault.find(ours) != std::string::npos, c.atDefault)
        << VelWideToUtf8(c.host) << ": " << sentToDefault;
    EXPECT_EQ(sentToOther.find(ours) != std::string::npos, c.atOther) << VelWideToUtf8(c.host) << ": " << sentToOther;
  }
}

// global_startup_check selects the autostart option, global_startup_check_visable shows it: what the
// install gets (the option's global) follows, and a hidden option takes no click.
TEST(DialogE2E, TheAutostartOptionFollowsItsConfiguration) {
  struct Case {
    const wchar_t* startup;  // VEL_T_STARTUP
    bool click;
    const char* autostart;
  } cases[] = {{L"", false, "true"}, {L"off", false, "false"}, {L"off", true, "true"}, {L"hidden", true, "true"}};
  for (const Case& c : cases) {
    SetEnvironmentVariableW(L"VEL_T_STARTUP", c.startup);
    DialogRun run;
    DialogDriver& dialog = run.Dialog();
    ASSERT_TRUE(dialog.HasWindow());
    if (c.click) dialog.Click(kAutoStart);
    dialog.Click(kInstall);
    ASSERT_TRUE(run.WaitEvent("BeforeComplete"));
    EXPECT_NE(run.Events().find(std::string("autostart=") + c.autostart + " "), std::string::npos)
        << VelWideToUtf8(c.startup) << c.click << run.Events();
    EXPECT_EQ(run.CloseCompleted(), 0u);
  }
}

// The user closes the dialog while a script box of VELSE_BeforeInstall is up, then answers the box:
// the run ends there, with no install and no crash (the controls are not used once closed).
TEST(DialogE2E, ClosingWhileBeforeInstallAsksEndsTheRunWithoutInstalling) {
  DialogRun run(L"box");
  DialogDriver& dialog = run.Dialog();
  ASSERT_TRUE(dialog.HasWindow());
  BoxAnswer confirm, box;
  std::thread user([&] {
    for (int i = 0; i < 100 && !FindWindowW(L"#32770", L"VelTestBox"); ++i) Sleep(100);
    std::thread closer([&] { confirm = AnswerMessageBox(L"提醒", IDOK, 10000); });
    dialog.Click(kClose);
    closer.join();
    Sleep(1000);
    box = AnswerMessageBox(L"VelTestBox", IDOK, 10000);
  });
  dialog.Click(kInstall);
  user.join();
  EXPECT_TRUE(confirm.found);
  DWORD code = 0xFFFF;
  EXPECT_TRUE(dialog.WaitExit(kExitTimeoutMs, &code)) << run.Events();
  EXPECT_EQ(code, 0u) << "ended by a fault";
  Sleep(500);
  EXPECT_EQ(count_of(run.Events(), "BeforeInstall"), 1) << run.Events();
  EXPECT_EQ(run.Events().find("OnInstall"), std::string::npos) << "installed after the close: " << run.Events();
}
