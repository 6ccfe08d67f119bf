// velhttppost.cpp - Lua_HttpPost: one JSON POST of script text, true when the transfer completed.
#include <lua.hpp>

#include <string>

#include "chttpclient.h"
#include "debugtrace.h"
#include "velhostnet.h"

static std::string raw_text(lua_State* L, int idx) {
  if (lua_isnoneornil(L, idx)) return std::string();
  size_t size = 0;
  const char* text = luaL_checklstring(L, idx, &size);
  return std::string(text, size);
}

// (url, body): both UTF-8, passed on unchanged; the response is not used.
int Lua_HttpPost(lua_State* L) {
  const std::string url = raw_text(L, 1);
  const std::string body = raw_text(L, 2);
  if (url.empty()) {
    lua_pushboolean(L, 0);
    return 1;
  }
  CHttpClient client(false, false, 13, 15);
  std::string response;
  const int code = client.Post(url, body, &response);
  DebugTrace(L"Post Url code: %d", code);
  lua_pushboolean(L, code == 0);
  return 1;
}
