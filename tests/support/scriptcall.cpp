// scriptcall.cpp - runs script code in the engine's state without its error report.
#include "scriptcall.h"

#include <lua.hpp>

#include <cstdio>

#include "velstring.h"
#include "velscriptengine.h"

static std::string describe(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TNIL:
      return "nil";
    case LUA_TBOOLEAN:
      return lua_toboolean(L, idx) ? "true" : "false";
    case LUA_TNUMBER: {
      char text[64];
      snprintf(text, sizeof text, "%.14g", lua_tonumber(L, idx));
      return text;
    }
    case LUA_TSTRING: {
      size_t len = 0;
      const char* s = lua_tolstring(L, idx, &len);
      return "\"" + std::string(s, len) + "\"";
    }
    default:
      return luaL_typename(L, idx);
  }
}

ScriptValues ScriptCall(const std::string& expression) {
  VELScriptEngine* engine = VELScriptEngine::Instance();
  VELScriptEngine::Guard guard(engine);
  lua_State* L = engine->State();
  const int top = lua_gettop(L);
  const std::string asReturn = "return " + expression;
  if (luaL_loadstring(L, asReturn.c_str()) != LUA_OK) {
    lua_pop(L, 1);
    if (luaL_loadstring(L, expression.c_str()) != LUA_OK) {
      ScriptValues error{"error: " + describe(L, -1)};
      lua_settop(L, top);
      return error;
    }
  }
  ScriptValues values;
  if (lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
    values.push_back("error: " + describe(L, -1));
  } else {
    for (int i = top + 1; i <= lua_gettop(L); ++i) values.push_back(describe(L, i));
  }
  lua_settop(L, top);
  return values;
}

std::string Quoted(const std::wstring& text) { return "\"" + VelWideToUtf8(text) + "\""; }
