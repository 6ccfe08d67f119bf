// message_test.cpp - Lua_MsgBox answers and Lua_Logout records.
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "krbaselog.h"
#include "velstring.h"
#include "processrun.h"
#include "testfs.h"
#include "scriptcall.h"
#include "shellfixture.h"
#include "velhandle.h"
#include "velscriptengine.h"

TEST(ShellMessages, MsgBoxReturnsThePressedButton) {
  struct Case {
    // Each case pairs the button the helper presses with the number the script must get back.
    // Style 1 is MB_OKCANCEL, so IDOK comes back as 1 and IDCANCEL as 2.
    int button;
    int result;
  } cases[] = {{IDOK, 1}, {IDCANCEL, 2}};
  for (const Case& c : cases) {
    BoxAnswer answer;
    // The presser starts first because the box blocks the script until a button is pressed. It
    // looks up to 15 s for a box with that title.
    std::thread presser([&] { answer = AnswerMessageBox(L"Vel 提示", c.button, 15000); });
    ASSERT_TRUE(RunScriptOk("mb_result = Lua_MsgBox('检测到 正在运行', 'Vel 提示', 1)"));
    // Joined before answer is read, since the thread writes it.
    presser.join();
    EXPECT_TRUE(answer.found);
    EXPECT_EQ(answer.text, L"检测到 正在运行");
    EXPECT_EQ(ScriptNumber("mb_result"), c.result);
  }
}

TEST(ShellMessages, LogoutWritesTheTextToTheLog) {
  ScratchDir dir(L"logout");
  CKRBaseLog& log = CKRBaseLog::Instance();
  // The logger is given Install.log, but the file it writes is found below as Install_*.log.
  log.InitLogger(dir / L"Install.log");
  ASSERT_TRUE(log.IsOpen());
  // A number argument is written as its text, 42.
  ASSERT_TRUE(RunScriptOk("Lua_Logout('安装 step 3') Lua_Logout(42)"));
  // Shut down before reading, so the log is closed when its text is read.
  log.Shutdown();
  WIN32_FIND_DATAW found;
  ASSERT_TRUE(UniqueFindHandle(FindFirstFileW((dir / L"Install_*.log").c_str(), &found)));
  const std::string text = ReadTextFile(dir / found.cFileName);
  EXPECT_NE(text.find("Lua_Logout: "), std::string::npos) << text;
  EXPECT_NE(text.find(u8"] log:安装 step 3\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("] log:42\r\n"), std::string::npos) << text;
}

// Unattended nobody can answer: no box appears and the style's default button is the answer
// (MB_DEFBUTTON1..4 among the style's buttons, the first when there are fewer, never Help).
TEST(ShellMessages, UnattendedMsgBoxShowsNothingAndAnswersTheDefaultButton) {
  const struct {
    unsigned style;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_ABORTRETRYIGNORE, IDABORT},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNO | MB_DEFBUTTON4, IDYES},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
      {MB_OK | MB_HELP | MB_DEFBUTTON2, IDOK},
      {MB_OKCANCEL | MB_ICONWARNING | MB_SETFOREGROUND, IDOK},
  };
  // From here on no box may appear. WindowWatch records windows that this process shows.
  CVelScriptEngine::SetUnattended(true);
  WindowWatch watch(GetCurrentProcessId());
  for (const auto& c : cases) {
    // The style goes in as a decimal number. For example, MB_OKCANCEL | MB_DEFBUTTON2 is 1 + 256 =
    // 257, and the answer must be IDCANCEL, 2.
    const std::string call = "Lua_MsgBox('无人值守', 'Vel 静默', " + std::to_string(c.style) + ")";
    EXPECT_EQ(ScriptCall(call), ScriptValues{std::to_string(c.answer)}) << c.style;
  }
  // With no arguments the answer is 1, the OK button.
  EXPECT_EQ(ScriptCall("Lua_MsgBox()"), ScriptValues{"1"});
  Sleep(200);  // a box would be seen by now
  const std::vector<std::wstring> seen = watch.Seen();
  // Reset before the checks, so a failed expectation cannot leave later tests unattended.
  CVelScriptEngine::SetUnattended(false);
  EXPECT_TRUE(seen.empty()) << VelWideToUtf8(seen.empty() ? L"" : seen[0]);
}
