// velscriptengine_test.cpp - globals, chunk resources, event calls and the error text.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "velscriptengine.h"
#include "scriptcall.h"

static CVelScriptEngine* engine() { return CVelScriptEngine::Instance(); }

static void run(const std::string& code) { ASSERT_TRUE(RunScriptOk(code)); }

TEST(ScriptEngine, GlobalsReadByTheHostRules) {
  run(u8"g_num = 5 g_numstr = '12' g_half = 2.5 g_tab = {} g_false = false g_zero = 0 "
      u8"g_empty = '' g_text = '安装' g_app = '178' g_big = 3.5");
  struct Case {
    const char* name;
    std::wstring text;
    int number;
    bool flag;
  } cases[] = {
      {"g_num", L"5", 5, true},
      {"g_numstr", L"12", 12, true},
      {"g_half", L"2.5", 2, true},  // nearest, halves to even
      {"g_big", L"3.5", 4, true},
      {"g_tab", L"", 0, true},
      {"g_false", L"", 0, false},
      {"g_zero", L"0", 0, true},  // only nil and false are false
      {"g_empty", L"", 0, true},
      {"g_text", L"安装", 0, true},
      {"g_app", L"178", 178, true},
      {"g_undefined", L"", 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine()->GetGlobalString(c.name), c.text) << c.name;
    EXPECT_EQ(engine()->GetGlobalNumber(c.name), c.number) << c.name;
    EXPECT_EQ(engine()->GetGlobalBool(c.name), c.flag) << c.name;
  }
}

// Lua's own number-to-integer conversions (string and table library arguments) round to the
// nearest, halves to even, and keep the low 32 bits, in the x64 build exactly as in the x86 one.
TEST(ScriptEngine, ScriptNumbersBecomeIntegersAlikeInBothBuilds) {
  run(R"(
    local cases = {  -- start index, expected tail of 'abcdef'
      {2.5, 'bcdef'}, {3.5, 'def'}, {1.4, 'abcdef'}, {-1.5, 'ef'}, {2^32 + 3, 'cdef'}, {2^33 - 2, 'ef'},
    }
    for i, c in ipairs(cases) do
      local got = string.sub('abcdef', c[1])
      assert(got == c[2], 'case ' .. i .. ': ' .. got)
    end
    assert(string.rep('x', 2.5) == 'xx' and string.rep('x', 3.5) == 'xxxx', 'string.rep')
    assert(select(1.5, 'a', 'b', 'c') == 'b', 'select')
  )");
}

TEST(ScriptEngine, HostWritesAreScriptValues) {
  engine()->SetGlobalString("w_text", L"C:\\程序");
  engine()->SetGlobalNumber("w_num", 98);
  engine()->SetGlobalBool("w_flag", true);
  run(u8"assert(w_text == 'C:\\\\程序') assert(w_num == 98 and type(w_num) == 'number') "
      u8"assert(w_flag == true)");
}

TEST(ScriptEngine, CallScriptFunctionSkipsNonFunctions) {
  run("calls = 0 function f() calls = calls + 1 end not_a_function = {} a_number = 3");
  lua_State* L = engine()->State();
  const int top = lua_gettop(L);
  for (const char* name : {"not_a_function", "a_number", "VELSE_Nothing", "f"})
    engine()->CallScriptFunction(name);
  EXPECT_EQ(lua_gettop(L), top);
  EXPECT_EQ(engine()->GetGlobalNumber("calls"), 1);
}

TEST(ScriptEngine, DoResLuaResources) {
  EXPECT_TRUE(engine()->DoResLua(L"LUA", L"SOURCE.LUA"));  // source text is accepted too
  EXPECT_EQ(engine()->GetGlobalString("engine_source_ran"), L"yes");
  const int top = lua_gettop(engine()->State());
  EXPECT_FALSE(engine()->DoResLua(L"LUA", L"MISSING.LUAC"));
  EXPECT_FALSE(engine()->DoResLua(L"LUA", L"EMPTY.LUAC"));
  EXPECT_FALSE(engine()->DoResLua(L"LUA", L"BAD.LUAC"));
  EXPECT_EQ(lua_gettop(engine()->State()), top);
}

TEST(ScriptEngine, StandardAndHostLibrariesAreGlobals) {
  run("for _, n in ipairs({'string','table','io','os','bit32','math','debug','coroutine','package',"
      "'AString','WString','RawBuffer','DllManager','GLibTab'}) do assert(_G[n], n) end "
      "assert(type(Lua_UnCompress7z) == 'function' and type(Lua_HttpPost) == 'function')");
  int count = 0;
  lua_State* L = engine()->State();
  lua_pushglobaltable(L);
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    if (lua_type(L, -2) == LUA_TSTRING && strncmp(lua_tostring(L, -2), "Lua_", 4) == 0) ++count;
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  // The 42 host functions, the two of the install manifest, the install folder's permissions, the
  // install folder rule, and the seven of the install transaction (steps kept, rollback commands,
  // a service or a file saved, the scope, the upgrade's manifest, the installed size).
  EXPECT_EQ(count, 53);
}

// require loads nothing from disk: no native module (package.cpath, loadlib), no Lua file beside
// the program or in the current folder.
TEST(ScriptEngine, RequireLoadsNothingFromDisk) {
  wchar_t folder[MAX_PATH] = L"";
  GetCurrentDirectoryW(MAX_PATH, folder);
  const std::wstring planted = std::wstring(folder) + L"\\vel_planted_module.lua";
  FILE* f = _wfopen(planted.c_str(), L"wb");
  ASSERT_NE(f, nullptr);
  fputs("planted_ran = true return {}", f);
  fclose(f);
  run(R"(
    assert(package.cpath == '' and package.path == '', 'search paths')
    assert(package.loadlib == nil, 'loadlib')
    assert(not pcall(require, 'vel_planted_module'), 'a module in the current folder')
    assert(planted_ran == nil, 'the planted module ran')
    package.preload.vel_inline = function() return {answer = 42} end
    assert(require('vel_inline').answer == 42, 'preloaded modules still load')
  )");
  _wremove(planted.c_str());
}

static int capture_error_text(lua_State* L) {
  std::string text = CVelScriptEngine::BuildErrorText(L);
  lua_pushstring(L, text.c_str());
  return 1;
}

TEST(ScriptEngine, ErrorTextHasMessageAndCallStack) {
  lua_State* L = engine()->State();
  const char* code =
      "local function inner() error('boom') end\n"
      "function outer()\n"
      "  inner()\n"
      "end\n";
  ASSERT_EQ(luaL_loadbuffer(L, code, strlen(code), "=chunk"), 0);
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
  lua_pushcfunction(L, capture_error_text);
  lua_getglobal(L, "outer");
  ASSERT_NE(lua_pcall(L, 0, 0, -2), 0);
  const std::string text = lua_tostring(L, -1);
  lua_pop(L, 2);
  EXPECT_EQ(text.rfind("chunk:1: boom\n      <call stack>\n-> | ", 0), 0u) << text;
  EXPECT_NE(text.find("--  | inner() : line 1 [chunk : line 1]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("--  | unknown : line 3 [chunk : line 2]\n"), std::string::npos) << text;
}

// A script function that holds the state until the test lets it go.
static std::atomic<int> g_stage{0};
static int hold_state(lua_State* L) {
  g_stage = 1;
  while (g_stage == 1) Sleep(5);
  lua_getglobal(L, "progress");  // what the event itself sees meanwhile
  return 1;
}

TEST(ScriptEngine, WritesFromAnotherThreadWaitForTheRunningEvent) {
  lua_register(engine()->State(), "hold_state", hold_state);
  run("progress = 0 function VELSE_Hold() seen_inside = hold_state() end");
  std::thread event([] { engine()->CallScriptFunction("VELSE_Hold"); });
  while (g_stage != 1) Sleep(5);
  const DWORD before = GetTickCount();
  engine()->SetGlobalNumber("progress", 10);
  engine()->SetGlobalNumber("progress", 20);  // the latest value wins
  EXPECT_LT(GetTickCount() - before, 1000u) << "a writer must not wait for the event";
  g_stage = 2;
  event.join();
  EXPECT_EQ(engine()->GetGlobalNumber("seen_inside"), 0);
  EXPECT_EQ(engine()->GetGlobalNumber("progress"), 20);
}

// A static object whose destructor leaves a mark once the test names a file for it.
struct DestructorMark {
  std::wstring path;
  ~DestructorMark() {
    if (path.empty()) return;
    if (FILE* f = _wfopen(path.c_str(), L"wb")) fclose(f);
  }
};
static DestructorMark g_destructorMark;

// os.exit from the install worker's thread keeps the script's code and ends the process without
// running static destructors under the feet of the other threads.
TEST(ScriptEngine, OsExitFromAnyThreadEndsWithItsCodeAndNoStaticDestructor) {
  const struct {
    const char* call;
    int code;
  } cases[] = {{"os.exit(6)", 6}, {"os.exit(true)", 0}, {"os.exit(false)", 1}, {"os.exit()", 0}};
  wchar_t temp[MAX_PATH] = L"";
  GetTempPathW(MAX_PATH, temp);
  const std::wstring mark = std::wstring(temp) + L"velengine_destructor.mark";
  for (const auto& c : cases) {
    DeleteFileW(mark.c_str());
    EXPECT_EXIT(
        {
          g_destructorMark.path = mark;
          std::thread worker([&] { RunScriptOk(c.call); });
          worker.join();
        },
        ::testing::ExitedWithCode(c.code), "")
        << c.call;
    EXPECT_EQ(GetFileAttributesW(mark.c_str()), INVALID_FILE_ATTRIBUTES) << c.call << ": a static destructor ran";
  }
  DeleteFileW(mark.c_str());
}
