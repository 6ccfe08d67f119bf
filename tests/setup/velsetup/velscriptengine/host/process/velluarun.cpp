// velluarun.cpp - runs the Lua text of argument 1 in the script engine, for tests that look at the
// process from outside (its command line, its debug traces). The script's trace(text) writes
// "luarun: text" to the debugger channel, each non-ASCII UTF-16 unit as \uXXXX (debug strings reach a
// debugger in the ANSI code page); a script error is traced the same way, with its traceback, and
// gives exit code 1.
#include <windows.h>

#include <lua.hpp>

#include <cwchar>

#include "velstring.h"
#include "velscriptengine.h"
#include "scriptrunner.h"

static void trace_line(const std::string& text) {
  std::wstring line = L"luarun: ";
  for (wchar_t c : VelUtf8ToWide(text)) {
    wchar_t escaped[8];
    if (c < 0x80) {
      line += c;
    } else {
      swprintf(escaped, 8, L"\\u%04X", static_cast<unsigned>(c));
      line += escaped;
    }
  }
  OutputDebugStringW(line.c_str());
}

static int script_trace(lua_State* L) {
  trace_line(luaL_checkstring(L, 1));
  return 0;
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  CVelScriptEngine* engine = CVelScriptEngine::Instance();
  CVelScriptEngine::Guard guard(engine);
  lua_State* L = engine->State();
  lua_register(L, "trace", script_trace);
  const ScriptRun run = RunScriptChunk(VelWideToUtf8(argv[1]));
  if (!run.ok) trace_line(run.error);
  return run.ok ? 0 : 1;
}
