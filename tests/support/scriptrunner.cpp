// scriptrunner.cpp - one chunk through lua_pcall with a traceback handler, in the engine's state.
#include "scriptrunner.h"

#include <lua.hpp>

#include "velscriptengine.h"

std::vector<std::string> ScriptRun::Texts() const {
  std::vector<std::string> texts;
  for (const ScriptResult& result : results) texts.push_back(result.text);
  return texts;
}

// Message handler for lua_pcall: replaces the error with its message plus a traceback from level
// 1; non-string error objects get a placeholder.
static int traceback_handler(lua_State* L) {
  const char* message = lua_tostring(L, 1);
  luaL_traceback(L, L, message ? message : "(error object is not a string)", 1);
  return 1;
}

// The error on top of the stack; a failure always has some text.
static std::string error_text(lua_State* L) {
  // Non-string, non-number errors give null here; both null and empty text are replaced so the
  // error is never empty.
  const char* text = lua_tostring(L, -1);
  const std::string error = text ? text : "(no message)";
  return error.empty() ? "(empty message)" : error;
}

// luaL_tolstring pushes a converted copy, honouring __tostring; popping it keeps the indexes
// pointing at results, and the length keeps embedded NULs.
static void collect_results(lua_State* L, int first, ScriptRun& run) {
  for (int i = first; i <= lua_gettop(L); ++i) {
    ScriptResult result;
    result.type = luaL_typename(L, i);
    size_t len = 0;
    const char* text = luaL_tolstring(L, i, &len);
    result.text.assign(text, len);
    lua_pop(L, 1);
    run.results.push_back(std::move(result));
  }
}

ScriptRun RunScriptChunk(const std::string& code, const char* chunkName) {
  CVelScriptEngine* engine = CVelScriptEngine::Instance();
  CVelScriptEngine::Guard guard(engine);
  lua_State* L = engine->State();
  // The handler sits at top + 1, so the chunk's results start at top + 2.
  const int top = lua_gettop(L);
  lua_pushcfunction(L, traceback_handler);
  ScriptRun run;
  run.loaded = luaL_loadbuffer(L, code.data(), code.size(), chunkName ? chunkName : code.c_str()) == LUA_OK;
  // Runs only a chunk that compiled; on a load failure the compiler message is on top for
  // error_text.
  if (run.loaded) run.ok = lua_pcall(L, 0, LUA_MULTRET, top + 1) == LUA_OK;
  if (run.ok)
    collect_results(L, top + 2, run);
  else
    run.error = error_text(L);
  // Drops the handler and any results or error, restoring the caller's stack.
  lua_settop(L, top);
  return run;
}
