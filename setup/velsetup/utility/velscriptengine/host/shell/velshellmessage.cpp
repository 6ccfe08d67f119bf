// velshellmessage.cpp - Lua_MsgBox and Lua_Logout: the user's message boxes and the script's log lines.
#include <windows.h>

#include <lua.hpp>

#include "debugtrace.h"
#include "krbaselog.h"
#include "velhostlib.h"
#include "velluaarg.h"

// (text [, caption [, style]]); no argument or more than three: an empty box.
int Lua_MsgBox(lua_State* L) {
  const int count = lua_gettop(L);
  std::wstring text, caption;
  UINT style = MB_OK;
  if (count >= 1 && count <= 3) {
    text = VelOptWide(L, 1, L"");
    if (count >= 2) caption = VelOptWide(L, 2, L"");
    if (count == 3) style = (UINT)lua_tounsigned(L, 3);
  }
  lua_pushinteger(L, MessageBoxW(nullptr, text.c_str(), caption.c_str(), style));
  return 1;
}

// (text): a debug trace as it is, and a log record "log:" + text.
int Lua_Logout(lua_State* L) {
  const std::wstring text = VelOptWide(L, 1, L"");
  DebugTrace(L"%s", text.c_str());
  LogInfo("log:{}", text);  // UTF-8, like every other record of the log file
  return 0;
}
