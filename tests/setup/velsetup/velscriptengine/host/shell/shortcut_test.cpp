// shortcut_test.cpp - Lua_CreateShortcut: shortcuts read back through IShellLinkW, Internet shortcuts.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <wrl/client.h>

#include "velstring.h"
#include "testfs.h"
#include "scriptcall.h"
#include "shellfixture.h"
#include "velcomscope.h"

using Microsoft::WRL::ComPtr;

struct LinkFields {
  // What read_link recovers from a saved shortcut. Any field it cannot read stays empty.
  std::wstring target, arguments, description, folder;
};

static LinkFields read_link(const std::wstring& path) {
  LinkFields f;
  // The inner block makes the ComPtrs release their interfaces before VelComScope ends COM on this
  // thread.
  const VelComScope com;
  {
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> file;
    wchar_t buffer[1024];
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&link))) &&
        SUCCEEDED(link.As(&file)) && SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
      // Through the item list: Wine's GetPath gives the target in the ANSI code page after a load.
      PIDLIST_ABSOLUTE item = nullptr;
      // GetIDList allocates the item list, which CoTaskMemFree releases. That call also accepts a
      // null pointer when GetIDList failed.
      if (SUCCEEDED(link->GetIDList(&item)) && item && SHGetPathFromIDListW(item, buffer)) f.target = buffer;
      CoTaskMemFree(item);
      // 1024 matches the size of buffer, which is reused for each field.
      if (SUCCEEDED(link->GetArguments(buffer, 1024))) f.arguments = buffer;
      if (SUCCEEDED(link->GetDescription(buffer, 1024))) f.description = buffer;
      if (SUCCEEDED(link->GetWorkingDirectory(buffer, 1024))) f.folder = buffer;
    }
  }
  return f;
}

class ShortcutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The target is given through %VEL_SC_DIR%, so the stored target must come out expanded to
    // target_.
    SetEnvironmentVariableW(L"VEL_SC_DIR", dir_.path().c_str());
    target_ = dir_ / L"程序 dir\\app.exe";
    MakeDirs(dir_ / L"程序 dir");
    // The target must exist as a file. Its contents are never run.
    ASSERT_TRUE(WriteTextFile(target_, "MZ"));
    SetScriptText("sc_target", L"%VEL_SC_DIR%\\程序 dir\\app.exe");
  }
  ScratchDir dir_{L"shortcut"};
  std::wstring target_;
};

TEST_F(ShortcutTest, ArgumentsAndDescriptionFollowTheArgumentCount) {
  struct Case {
    const char* call;  // sc_target and sc_link are globals of the script
    const wchar_t* arguments;
    const wchar_t* description;
  } cases[] = {
      {"Lua_CreateShortcut(sc_target, sc_link, '--menu \"a b\"', '产品说明')", L"--menu \"a b\"", L"产品说明"},
      {"Lua_CreateShortcut(sc_target, sc_link, '--menu')", L"", L""},  // three: neither is set
      {"Lua_CreateShortcut(sc_target, sc_link, nil, 'only text')", L"", L"only text"},
      {"Lua_CreateShortcut(sc_target, sc_link, '/x', nil)", L"/x", L""},
      {"Lua_CreateShortcut(sc_target, sc_link)", L"", L""},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Numbered names give each case a fresh link, for example "快捷 2.lnk", in a links folder that
    // the first call must create.
    const std::wstring name = L"快捷 " + std::to_wstring(++n) + L".lnk";
    SetScriptText("sc_link", L"%VEL_SC_DIR%\\links\\" + name);
    ASSERT_TRUE(RunScriptOk(std::string("sc_ok = ") + c.call)) << c.call;
    EXPECT_TRUE(ScriptBool("sc_ok")) << c.call;
    const LinkFields f = read_link(dir_ / (L"links\\" + name));
    EXPECT_EQ(f.target, target_) << c.call;
    EXPECT_EQ(f.arguments, c.arguments) << c.call;
    EXPECT_EQ(f.description, c.description) << c.call;
    // The working folder is the target's own folder.
    EXPECT_EQ(f.folder, dir_ / L"程序 dir") << c.call;
  }
}

TEST_F(ShortcutTest, MissingFoldersAreMadeAndAnOldShortcutIsReplaced) {
  // None of a, b or c exists yet.
  SetScriptText("sc_link", L"%VEL_SC_DIR%\\a\\b\\c\\app.lnk");
  ASSERT_TRUE(RunScriptOk("sc_ok = Lua_CreateShortcut(sc_target, sc_link, '/first', nil) "
                        "sc_ok2 = Lua_CreateShortcut(sc_target, sc_link, '/second', nil)"));
  EXPECT_TRUE(ScriptBool("sc_ok"));
  EXPECT_TRUE(ScriptBool("sc_ok2"));
  // The second call's arguments show the first shortcut was replaced, not kept.
  EXPECT_EQ(read_link(dir_ / L"a\\b\\c\\app.lnk").arguments, L"/second");
}

TEST_F(ShortcutTest, AnAddressMakesAnInternetShortcutWhateverTheFileName) {
  for (const wchar_t* name : {L"site.url", L"site.lnk"}) {
    SetScriptText("sc_link", dir_ / name);
    // An address as the target writes an [InternetShortcut] file even when the name ends in .lnk.
    // The arguments and description are not used there.
    ASSERT_TRUE(RunScriptOk("sc_ok = Lua_CreateShortcut('https://127.0.0.1/help?a=%41', sc_link, 'x', 'y')"));
    EXPECT_TRUE(ScriptBool("sc_ok")) << name;
    wchar_t url[256] = L"";
    // The Internet shortcut is an INI-style file, so its URL is read back as a profile string.
    GetPrivateProfileStringW(L"InternetShortcut", L"URL", L"", url, 256, (dir_ / name).c_str());
    EXPECT_STREQ(url, L"https://127.0.0.1/help?a=%41") << name;  // an address is not expanded
  }
}

TEST_F(ShortcutTest, AnUnwritablePlaceGivesFalse) {
  // A folder named like the link, so the shortcut file cannot be written there.
  MakeDirs(dir_ / L"taken.lnk");  // a folder where the file should go
  SetScriptText("sc_link", dir_ / L"taken.lnk");
  ASSERT_TRUE(RunScriptOk("sc_ok = Lua_CreateShortcut(sc_target, sc_link, nil, nil)"));
  EXPECT_FALSE(ScriptBool("sc_ok"));
}
