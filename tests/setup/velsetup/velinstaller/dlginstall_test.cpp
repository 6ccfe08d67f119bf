// dlginstall_test.cpp - the install dialog in this process: the folder rules, an install worker
// that cannot be started; and the union id of the interactive start.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "dlginstall.h"
#include "interactivestartup.h"
#include "messagepump.h"
#include "paintmanager.h"
#include "processrun.h"
#include "testfs.h"
#include "velscriptcontract.h"
#include "velscriptengine.h"
#include "velstring.h"

namespace {

int g_starts = 0;
HANDLE no_thread(HWND) {
  ++g_starts;
  return nullptr;
}

// The build's skin archive, kept for the toolkit as long as the process runs.
bool load_build_skin() {
  static const std::string bytes = ReadTextFile(TestBinDir() + L"..\\skin\\skin.zip");
  if (bytes.empty()) return false;
  VelUI::CPaintManager::SetInstance(GetModuleHandleW(nullptr));
  VelUI::CPaintManager::SetSkinArchive(bytes.data(), bytes.size(), std::wstring());
  return true;
}

}  // namespace

TEST(DlgInstall, CheckDirComparesTheLastComponentExactly) {
  const struct {
    const wchar_t* path;
    bool same;
  } cases[] = {
      {L"D:\\Games\\Tessaly", true},  {L"D:/Games/Tessaly", true}, {L"D:\\Games/x\\Tessaly", true},
      {L"D:\\Games\\tessaly", false}, {L"D:\\Tessaly\\Games", false}, {L"D:\\Games\\Tessaly\\", false},
      {L"Tessaly", true},             {L"", false},
  };
  CDlgInstall dialog;
  for (const auto& c : cases) EXPECT_EQ(dialog.CheckDir(c.path, L"Tessaly"), c.same) << VelWideToUtf8(c.path);
}

TEST(DlgInstall, PrepareFolderTakesOnlyFoldersOnADrive) {
  ScratchDir dir(L"prepare");
  const struct {
    std::wstring path;
    bool usable;
  } cases[] = {
      {dir / L"a\\b\\c", true},   // made with its parents
      {dir / L"a\\b\\c", true},   // there already
      {dir / L"d\\", true},       // trailing backslash
      {L"relative\\folder", false},
      {L"\\\\server\\share\\x", false},
      {L"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CDlgInstall::PrepareFolder(c.path), c.usable) << VelWideToUtf8(c.path);
    if (c.usable) {
      EXPECT_TRUE(FileExists(c.path)) << VelWideToUtf8(c.path);
    }
  }
}

// A worker that cannot be started must not leave the bar waiting at 98 % for ever: the user is
// told, the first view comes back and the install cannot be started a second time.
TEST(DlgInstall, WorkerThatCannotStartIsReported) {
  ASSERT_TRUE(load_build_skin());
  ScratchDir dir(L"dlgunit");
  CVelScriptEngine* engine = CVelScriptEngine::Instance();
  const std::string config = "global_product_name = 'Unit'\nglobal_need_disk_space = '0'\n"
                             "global_install_path = [[" + VelWideToUtf8(dir / L"Product") + "\\]]\n";
  ASSERT_TRUE(engine->DoBuffer(config.data(), config.size(), "config"));
  CDlgInstall::SetWorkerStarter(no_thread);
  g_starts = 0;
  {
    CDlgInstall dialog;
    ASSERT_TRUE(dialog.Create(nullptr, std::wstring(), 0x96C80000, WS_EX_WINDOWEDGE));
    const HWND window = dialog.GetHWND();
    Pump(800);
    BoxAnswer box;
    std::thread user([&] { box = AnswerMessageBox(L"错误", IDOK, 15000); });
    for (int press = 0; press < 2; ++press) {
      PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 263));
      PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(300, 263));
      Pump(1500);
    }
    user.join();
    EXPECT_TRUE(box.found);
    EXPECT_EQ(box.text, L"安装程序无法启动安装线程，请关闭后重新运行！");
    EXPECT_EQ(g_starts, 1) << "the disabled button started another";
    EXPECT_FALSE(dialog.IsWorkerRunning());
    EXPECT_TRUE(IsWindow(window));
    // With no worker running the dialog closes when asked.
    PostMessageW(window, WM_CLOSE, 0, 0);
    Pump(500);
    EXPECT_FALSE(IsWindow(window));
  }
  CDlgInstall::SetWorkerStarter(nullptr);
  // The folder goes back into the one install-folder global, without its trailing backslash.
  EXPECT_EQ(engine->GetGlobalString(kVelGlobalInstallPath), dir / L"Product");
}

// The union id the statistics start with: the stored one under the configured key from 100 up,
// else the default; no configured key reads nothing.
TEST(InteractiveStartup, UnionIdFromTheConfiguredKeyOrTheDefault) {
  const wchar_t kKey[] = L"SOFTWARE\\VelTestUnionIdKey";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const struct {
    const wchar_t* keyPath;
    const wchar_t* stored;  // null: no value; "sz": a text value
    DWORD number;
    DWORD unionId;
  } cases[] = {{kKey, nullptr, 0, 28800},  {kKey, L"", 99, 28800},  {kKey, L"", 100, 100},
               {kKey, L"", 28850, 28850},  {kKey, L"sz", 0, 28800}, {L"", L"", 28850, 28800},
               {L"SOFTWARE\\VelTestNoSuchKey", L"", 28850, 28800}};
  for (const auto& c : cases) {
    RegDeleteValueW(key, L"UnionId");
    if (c.stored && wcscmp(c.stored, L"sz") == 0) {
      const wchar_t text[] = L"28850";
      RegSetValueExW(key, L"UnionId", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    } else if (c.stored) {
      RegSetValueExW(key, L"UnionId", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&c.number), sizeof c.number);
    }
    EXPECT_EQ(ReadUnionId(c.keyPath), c.unionId) << VelWideToUtf8(c.keyPath) << " " << c.number;
  }
  RegCloseKey(key);
  RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
}

// The configured statistics host: a host, or a host and a port; anything else turns them off.
TEST(InteractiveStartup, StatisticsHostIsAHostAndAnOptionalPort) {
  const struct {
    const wchar_t* text;
    bool ok;
    const wchar_t* host;
    unsigned short port;
  } cases[] = {{L"127.0.0.1", true, L"127.0.0.1", 8700},  {L"127.0.0.1:8701", true, L"127.0.0.1", 8701},
               {L"localhost:1", true, L"localhost", 1},    {L"127.0.0.1:65535", true, L"127.0.0.1", 65535},
               {L"", false, L"", 0},                       {L":8701", false, L"", 0},
               {L"127.0.0.1:", false, L"", 0},             {L"127.0.0.1:0", false, L"", 0},
               {L"127.0.0.1:65536", false, L"", 0},        {L"127.0.0.1:099999", false, L"", 0},
               {L"127.0.0.1:87x", false, L"", 0},          {L"127.0.0.1:+87", false, L"", 0},
               {L"127.0.0.1:80:81", false, L"", 0}};
  for (const auto& c : cases) {
    std::wstring host = L"unchanged";
    unsigned short port = 1234;
    EXPECT_EQ(ParseStatisticsHost(c.text, &host, &port), c.ok) << VelWideToUtf8(c.text);
    if (c.ok) {
      EXPECT_EQ(host, c.host) << VelWideToUtf8(c.text);
      EXPECT_EQ(port, c.port) << VelWideToUtf8(c.text);
    }
  }
}
