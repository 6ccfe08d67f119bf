// velshellmessage.cpp - Lua_MsgBox and Lua_Logout: the user's message boxes and the script's log lines.
#include <windows.h>

#include <lua.hpp>

#include "debugtrace.h"
#include "krbaselog.h"
#include "velhostshell.h"
#include "velluaarg.h"
#include "velscriptengine.h"

// The answer of the style's default button (MB_DEFBUTTON1..4 among the style's buttons, the
// first when there are fewer): what a user pressing Enter would get.
static int default_answer(UINT style) {
  static const int kOk[] = {IDOK};
  static const int kOkCancel[] = {IDOK, IDCANCEL};
  static const int kAbortRetryIgnore[] = {IDABORT, IDRETRY, IDIGNORE};
  static const int kYesNoCancel[] = {IDYES, IDNO, IDCANCEL};
  static const int kYesNo[] = {IDYES, IDNO};
  static const int kRetryCancel[] = {IDRETRY, IDCANCEL};
  static const int kCancelTryContinue[] = {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
  struct Buttons {
    const int* ids;
    size_t count;
  };
  static const Buttons kByType[] = {
      {kOk, 1}, {kOkCancel, 2}, {kAbortRetryIgnore, 3}, {kYesNoCancel, 3},
      {kYesNo, 2}, {kRetryCancel, 2}, {kCancelTryContinue, 3},
  };
  const UINT type = style & MB_TYPEMASK;
  const Buttons buttons = type < sizeof kByType / sizeof kByType[0] ? kByType[type] : kByType[0];
  // The Help button (MB_HELP, after the others) closes nothing: never an answer.
  const size_t which = (style & MB_DEFMASK) >> 8;
  return buttons.ids[which < buttons.count ? which : 0];
}

// (text [, caption [, style]]); no argument or more than three: an empty box. Unattended, no
// box: the text is logged and the default button's answer returned.
int Lua_MsgBox(lua_State* L) {
  const int count = lua_gettop(L);
  std::wstring text, caption;
  UINT style = MB_OK;
  if (count >= 1 && count <= 3) {
    text = VelOptWide(L, 1, L"");
    if (count >= 2) caption = VelOptWide(L, 2, L"");
    if (count == 3) style = (UINT)lua_tounsigned(L, 3);
  }
  if (CVelScriptEngine::IsUnattended()) {
    const int answer = default_answer(style);
    LogInfo("box without a window (unattended), answered {}: {} | {}", answer, caption, text);
    DebugTrace(L"box without a window (unattended), answered %d: %s | %s\r\n", answer, caption.c_str(), text.c_str());
    lua_pushinteger(L, answer);
    return 1;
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
