// regsvr_test.cpp - Lua_RegSvr32 (the DLL's own entry points) and Lua_RegistDll (the system's regsvr32).
#include <gtest/gtest.h>
#include <windows.h>

#include "processrun.h"
#include "testfs.h"
#include "scriptcall.h"
#include "shellfixture.h"
#include "velhandle.h"

// The same key that velregtest.dll's entry points create and delete.
static const wchar_t kKey[] = L"Software\\VelsetupTest\\RegSvr";

// Only whether the key exists counts. Its value is not read.
static bool registered() {
  UniqueRegKey key;
  return RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

static bool wait_registered(bool wanted) {
  // Polls every 50 ms up to 300 times, about 15 s, for a registration done by a separate regsvr32
  // process.
  for (int i = 0; i < 300 && registered() != wanted; ++i) Sleep(50);
  return registered() == wanted;
}

class RegSvrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
    // A folder name with a space and non-ASCII characters, which the calls must handle.
    MakeDirs(dir_ / L"注册 组件");
    ASSERT_TRUE(CopyFileW((TestBinDir() + L"velregtest.dll").c_str(), (dir_ / L"注册 组件\\velregtest.dll").c_str(),
                          FALSE));
    // The script path is written with %VEL_REG_DIR%, so the DLL is found only if the calls expand
    // environment variables.
    SetEnvironmentVariableW(L"VEL_REG_DIR", dir_.path().c_str());
    SetScriptText("rg_dll", L"%VEL_REG_DIR%\\注册 组件\\velregtest.dll");
  }
  void TearDown() override {
    // Clears the failure switch so that one test's failing DLL does not carry into the next test.
    SetEnvironmentVariableW(L"VEL_REGTEST_FAIL", nullptr);
    RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
  }
  ScratchDir dir_{L"regsvr"};
};

TEST_F(RegSvrTest, RegSvr32CallsTheDllsOwnEntryPoints) {
  struct Step {
    const char* call;
    bool result;
    bool registeredAfter;
  } steps[] = {
      {"Lua_RegSvr32(rg_dll, true)", true, true},
      {"Lua_RegSvr32(rg_dll)", true, false},  // only the path: unregister
      {"Lua_RegSvr32(rg_dll, true)", true, true},
      {"Lua_RegSvr32(rg_dll, false)", true, false},
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(RunScriptOk(std::string("rg_ok = ") + s.call)) << s.call;
    EXPECT_EQ(ScriptBool("rg_ok"), s.result) << s.call;
    EXPECT_EQ(registered(), s.registeredAfter) << s.call;
  }
}

TEST_F(RegSvrTest, RegSvr32Failures) {
  // The child program renamed to .dll loads but has no registration entry points.
  ASSERT_TRUE(CopyFileW(ChildPath().c_str(), (dir_ / L"no entry.dll").c_str(), FALSE));
  // Text only, so it cannot load as a module.
  ASSERT_TRUE(WriteTextFile(dir_ / L"not a dll.dll", "text"));
  SetScriptText("rg_noentry", dir_ / L"no entry.dll");
  SetScriptText("rg_text", dir_ / L"not a dll.dll");
  SetScriptText("rg_missing", dir_ / L"missing.dll");
  // Missing file, no entry point, not a module, and nil: each must give false.
  for (const char* call : {"Lua_RegSvr32(rg_missing, true)", "Lua_RegSvr32(rg_noentry, true)",
                           "Lua_RegSvr32(rg_text, true)", "Lua_RegSvr32(nil, true)"}) {
    ASSERT_TRUE(RunScriptOk(std::string("rg_ok = ") + call)) << call;
    EXPECT_FALSE(ScriptBool("rg_ok")) << call;
  }
  SetEnvironmentVariableW(L"VEL_REGTEST_FAIL", L"1");  // the entry point returns E_FAIL
  ASSERT_TRUE(RunScriptOk("rg_ok = Lua_RegSvr32(rg_dll, true)"));
  EXPECT_FALSE(ScriptBool("rg_ok"));
  // The failing entry point left no key behind.
  EXPECT_FALSE(registered());
}

TEST_F(RegSvrTest, RegistDllStartsTheSystemsRegsvr32) {
  // Lua_RegistDll returns once regsvr32 is started, so the change is awaited rather than expected
  // at once.
  ASSERT_TRUE(RunScriptOk("rg_ok = Lua_RegistDll(rg_dll, '/s')"));
  EXPECT_TRUE(ScriptBool("rg_ok"));
  EXPECT_TRUE(wait_registered(true));
  ASSERT_TRUE(RunScriptOk("rg_ok = Lua_RegistDll(rg_dll, '/u /s')"));
  EXPECT_TRUE(ScriptBool("rg_ok"));
  EXPECT_TRUE(wait_registered(false));

  SetScriptText("rg_missing", dir_ / L"missing.dll");
  // A parameter string with an unbalanced quote is refused, like a missing DLL.
  for (const char* call : {"Lua_RegistDll(rg_missing, '/s')", "Lua_RegistDll(rg_dll, '/s \"/i')"}) {
    ASSERT_TRUE(RunScriptOk(std::string("rg_ok = ") + call)) << call;
    EXPECT_FALSE(ScriptBool("rg_ok")) << call;
  }
  // Gives a wrongly started regsvr32 time to act before it is confirmed that nothing was
  // registered.
  Sleep(300);
  EXPECT_FALSE(registered());
}
