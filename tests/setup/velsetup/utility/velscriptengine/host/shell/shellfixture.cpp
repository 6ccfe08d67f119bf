// shellfixture.cpp - script snippets and child-process waits for the shell-function tests.
#include "shellfixture.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdlib>

#include "velscriptengine.h"
#include "processrun.h"
#include "testfs.h"

// Without the engine's error report: a failing snippet fails its test instead of ending the program.
bool RunScript(const std::string& code) {
  VELScriptEngine* engine = VELScriptEngine::Instance();
  VELScriptEngine::Guard guard(engine);
  lua_State* L = engine->State();
  // Loads and runs the snippet without a message handler; when either step fails, its error
  // message is the top value on the stack.
  if (luaL_loadbuffer(L, code.data(), code.size(), "shelltest") == LUA_OK && lua_pcall(L, 0, 0, 0) == LUA_OK)
    return true;
  ADD_FAILURE() << lua_tostring(L, -1);
  // The message is popped so the stack stays balanced across snippets.
  lua_pop(L, 1);
  return false;
}

void SetScriptText(const char* name, const std::wstring& value) {
  VELScriptEngine::Instance()->SetGlobalString(name, value);
}

bool ScriptBool(const char* name) { return VELScriptEngine::Instance()->GetGlobalBool(name); }
int ScriptNumber(const char* name) { return VELScriptEngine::Instance()->GetGlobalNumber(name); }

std::wstring ChildPath() { return TestBinDir() + L"velshellchild.exe"; }

std::string WaitForText(const std::wstring& path, const std::string& wanted, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  std::string text;
  for (;;) {
    text = FileExists(path) ? ReadTextFile(path) : std::string();
    // Polls every 50 ms; the unsigned tick difference stays right across a counter wrap, and a
    // file that never appears gives empty text.
    if (text.find(wanted) != std::string::npos || GetTickCount() - start > timeoutMs) return text;
    Sleep(50);
  }
}

void EndChildOf(const std::wstring& report) {
  const std::string text = FileExists(report) ? ReadTextFile(report) : std::string();
  const size_t at = text.find("pid ");
  if (at == std::string::npos) return;
  // Reads the digits after "pid "; a report with none gives 0.
  const DWORD pid = strtoul(text.c_str() + at + 4, nullptr, 10);
  if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
    TerminateProcess(process, 1);
    // Waits up to five seconds for the child to end, so the next test finds it gone.
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
  }
}
