// commandline_test.cpp - the host's one command-line reader: "/Key value" pairs and the switches.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "commandline.h"
#include "velscriptcontract.h"

TEST(CommandLineArgs, Table) {
  struct Case {
    const wchar_t* line;
    const wchar_t* key;
    const wchar_t* value;  // nullptr: key absent
  } cases[] = {
      {L"\"C:\\a b\\setup.exe\" /InstallSlience true /InstallListenWnd 1234", L"InstallSlience", L"true"},
      {L"\"C:\\a b\\setup.exe\" /InstallSlience true /InstallListenWnd 1234", L"InstallListenWnd", L"1234"},
      {L"setup.exe /InstallSlience TRUE", L"InstallSlience", L"TRUE"},
      {L"setup.exe /InstallSlience", L"InstallSlience", L""},
      {L"setup.exe /InstallSlience   ", L"InstallSlience", L""},
      {L"setup.exe /InstallListenWnd \"5678\" ", L"InstallListenWnd", L"5678"},
      {L"setup.exe /Path C:/dir/x", L"Path", L"C:"},             // a slash ends the value
      {L"setup.exe /Path C:/dir/x", L"dir", L""},
      {L"setup.exe //K  v  ///", L"K", L"v"},                    // empty tokens skipped
      {L"setup.exe /K a /K b", L"K", L"b"},                      // the later value wins
      {L"setup.exe /K \t spaced value\t", L"K", L"spaced value"},
      {L"setup.exe /K \"\"", L"K", L""},
      {L"setup.exe /K \"", L"K", L"\""},                         // one quote alone stays
      {L"setup.exe /k v", L"K", nullptr},                        // keys are case-sensitive
      {L"setup.exe / K v", L"K", nullptr},                       // the key is not trimmed
      {L"setup.exe / K v", L"", L"K v"},
  };
  // Each line is parsed on its own; cases that share a line check different keys of it.
  for (const Case& c : cases) {
    CommandLineArgs args = ParseCommandLineArgs(c.line);
    auto it = args.find(c.key);
    // A case without a value passes only when the key is absent.
    if (!c.value) {
      EXPECT_EQ(it, args.end()) << c.line;
      continue;
    }
    // An absent key stops the test here, since it->second would be invalid.
    ASSERT_NE(it, args.end()) << c.line << " key " << c.key;
    EXPECT_EQ(it->second, c.value) << c.line;
  }
}

// The program path is stored as a key, quotes included; with /A 1 the map has exactly these two
// entries.
TEST(CommandLineArgs, ProgramPathIsTheFirstToken) {
  CommandLineArgs args = ParseCommandLineArgs(L"\"C:\\x\\setup.exe\" /A 1");
  EXPECT_EQ(args.begin()->first, L"\"C:\\x\\setup.exe\"");
  EXPECT_EQ(args.size(), 2u);
}

TEST(CommandLineArgs, ListenerWindowNumber) {
  // The quotes are stripped from the value, so "66052" reads as 66052; text that is not a number
  // and an absent key both give 0.
  EXPECT_EQ(CommandLineNumber(ParseCommandLineArgs(L"s /InstallListenWnd \"66052\""), L"InstallListenWnd"), 66052u);
  EXPECT_EQ(CommandLineNumber(ParseCommandLineArgs(L"s /InstallListenWnd abc"), L"InstallListenWnd"), 0u);
  EXPECT_EQ(CommandLineNumber(ParseCommandLineArgs(L"s /Other 5"), L"InstallListenWnd"), 0u);
}

TEST(CommandLineArgs, SilenceOnlyForExactlyTrue) {
  // Only the lowercase value true asks for silence: TRUE, an empty value or another key do not.
  EXPECT_TRUE(CommandLineAsksSilence(ParseCommandLineArgs(L"s /InstallSlience true")));
  EXPECT_FALSE(CommandLineAsksSilence(ParseCommandLineArgs(L"s /InstallSlience TRUE")));
  EXPECT_FALSE(CommandLineAsksSilence(ParseCommandLineArgs(L"s /InstallSlience")));
  EXPECT_FALSE(CommandLineAsksSilence(ParseCommandLineArgs(L"s /InstallListenWnd 5")));
}

// The switches the scripts act on, as the system splits the arguments (program path first), and
// the globals they reach the scripts in.
TEST(CommandLineSwitches, Table) {
  using Value = std::variant<bool, double, VelString>;
  // Each case gives the arguments as the system splits them, every global expected from them and
  // every note expected.
  struct Case {
    std::vector<VelString> arguments;
    std::map<std::string, Value> globals;
    std::vector<VelString> notes;
  } cases[] = {
      {{L"C:\\setup.exe"}, {}, {}},
      {{L"setup.exe", L"/s"}, {{kVelGlobalSwitchSilent, true}}, {}},
      {{L"setup.exe", L"-s"}, {{kVelGlobalSwitchSilent, true}}, {}},
      {{L"setup.exe", L"/S"}, {}, {}},  // case-sensitive
      {{L"setup.exe", L"/s "}, {}, {}},  // exact
      {{L"setup.exe", L"/sUpdate"}, {{kVelGlobalSwitchSilentUpdate, true}}, {}},
      {{L"setup.exe", L"-sUpdate"}, {{kVelGlobalSwitchSilentUpdate, true}}, {}},
      {{L"setup.exe", L"/NormalUpdate"}, {{kVelGlobalSwitchNormalUpdate, true}}, {}},
      {{L"setup.exe", L"-NormalUpdate"}, {}, {}},
      {{L"setup.exe", L"/ForceUpdate"}, {{kVelGlobalSwitchForceUpdate, true}}, {}},
      {{L"setup.exe", L"-uid=28810"}, {{kVelGlobalSwitchUnionId, 28810.0}}, {}},
      {{L"setup.exe", L"-uid:28811"}, {{kVelGlobalSwitchUnionId, 28811.0}}, {}},
      {{L"setup.exe", L"/uid:28812"}, {{kVelGlobalSwitchUnionId, 28812.0}}, {}},
      {{L"setup.exe", L"/uid=28813"}, {}, {}},
      {{L"setup.exe", L"-uid=28810", L"-uid=abc"},
       {{kVelGlobalSwitchUnionId, 28810.0}},
       {L"union id switch is not a number, ignored: -uid=abc"}},
      {{L"setup.exe", L"-uid="}, {}, {L"union id switch is not a number, ignored: -uid="}},
      {{L"setup.exe", L"-uid= 0x1F "}, {{kVelGlobalSwitchUnionId, 31.0}}, {}},
      {{L"setup.exe", L"-uid=inf"}, {}, {L"union id switch is not a number, ignored: -uid=inf"}},
      {{L"setup.exe", L"-path=C:\\P"}, {{kVelGlobalSwitchInstallPath, VelString(L"C:\\P")}}, {}},
      {{L"setup.exe", L"-path:D:\\Q R"}, {{kVelGlobalSwitchInstallPath, VelString(L"D:\\Q R")}}, {}},
      {{L"setup.exe", L"/path:E:\\中"}, {{kVelGlobalSwitchInstallPath, VelString(L"E:\\中")}}, {}},
      {{L"setup.exe", L"/path:E:\\A", L"/path:"}, {{kVelGlobalSwitchInstallPath, VelString()}}, {}},
      {{L"setup.exe", L"/Path:E:\\A"}, {}, {}},
      {{L"setup.exe", L"/startup:2"}, {{kVelGlobalSwitchStartup, 2.0}}, {}},
      {{L"setup.exe", L"/startup:2", L"/startup:x"}, {{kVelGlobalSwitchStartup, false}}, {}},
      // The scope and downgrade switches take any letter case; the last scope switch decides.
      {{L"setup.exe", L"/ALLUSERS"}, {{kVelGlobalSwitchAllUsers, true}}, {}},
      {{L"setup.exe", L"/allusers"}, {{kVelGlobalSwitchAllUsers, true}}, {}},
      {{L"setup.exe", L"/CurrentUser"}, {{kVelGlobalSwitchCurrentUser, true}}, {}},
      {{L"setup.exe", L"/ALLUSERS", L"/currentuser"}, {{kVelGlobalSwitchCurrentUser, true}}, {}},
      {{L"setup.exe", L"/CURRENTUSER", L"/AllUsers"}, {{kVelGlobalSwitchAllUsers, true}}, {}},
      {{L"setup.exe", L"/AllowDowngrade"}, {{kVelGlobalSwitchAllowDowngrade, true}}, {}},
      {{L"setup.exe", L"/ALLOWDOWNGRADE", L"/CURRENTUSER"},
       {{kVelGlobalSwitchAllowDowngrade, true}, {kVelGlobalSwitchCurrentUser, true}},
       {}},
      {{L"setup.exe", L"-ALLUSERS"}, {}, {}},
      {{L"setup.exe", L"/ALLUSERS "}, {}, {}},
      {{L"setup.exe", L"/ALLUSER"}, {}, {}},
      {{L"setup.exe", L"/ALLUSERSX"}, {}, {}},
      {{L"setup.exe", L"/\u0130LLUSERS"}, {}, {}},  // no locale's case rules
      {{L"setup.exe", L"/s", L"/sUpdate", L"/NormalUpdate", L"/ForceUpdate", L"-uid:7", L"-path=X:\\Y", L"/startup:1"},
       {{kVelGlobalSwitchSilent, true},
        {kVelGlobalSwitchSilentUpdate, true},
        {kVelGlobalSwitchNormalUpdate, true},
        {kVelGlobalSwitchForceUpdate, true},
        {kVelGlobalSwitchUnionId, 7.0},
        {kVelGlobalSwitchInstallPath, VelString(L"X:\\Y")},
        {kVelGlobalSwitchStartup, 1.0}},
       {}},
  };
  // The whole maps are compared, so a global that is missing, extra or of another variant type
  // fails the case.
  for (const Case& c : cases) {
    const CommandLineSwitches switches = ReadCommandLineSwitches(c.arguments);
    std::map<std::string, Value> globals;
    for (const SwitchGlobal& g : SwitchGlobals(switches)) globals[g.name] = g.value;
    // Messages name the first argument after the program path, or the program path when there is
    // none.
    const std::wstring line = c.arguments.size() > 1 ? c.arguments[1] : c.arguments[0];
    EXPECT_EQ(globals, c.globals) << line;
    EXPECT_EQ(switches.notes, c.notes) << line;
  }
}

// Numbers as the scripts' tonumber reads them.
TEST(CommandLineSwitches, LuaNumbers) {
  // An empty optional means the text is not a number; tonumber-style parsing accepts surrounding
  // whitespace, hex and hex exponents. For example, 0x1.8p1 is 1.5 times 2, which gives 3.0, and
  // -0X1p4 is -16.0.
  struct Case {
    const wchar_t* text;
    std::optional<double> number;
  } cases[] = {
      {L"28810", 28810.0}, {L" 12 ", 12.0}, {L"\t-3\n", -3.0}, {L"1e3", 1000.0}, {L".5", 0.5},
      {L"0x10", 16.0}, {L"-0X1p4", -16.0}, {L"0x.8", 0.5}, {L"0x1.8p1", 3.0}, {L"0x1p", std::nullopt},
      {L"", std::nullopt}, {L" ", std::nullopt}, {L"abc", std::nullopt}, {L"12abc", std::nullopt},
      {L"inf", std::nullopt}, {L"nan", std::nullopt}, {L"0x", std::nullopt}, {L"1 2", std::nullopt},
      {L"１２", std::nullopt},
  };
  // Full-width digits, inf, nan and a hex prefix with no digits or no exponent digits all give no
  // number.
  for (const Case& c : cases) EXPECT_EQ(LuaTextNumber(c.text), c.number) << c.text;
  // A value beyond the double range keeps its sign as infinity instead of being refused.
  EXPECT_EQ(LuaTextNumber(L"-1e309"), -HUGE_VAL);
  // The exponent has more digits than an int can hold, yet the result is positive infinity.
  EXPECT_EQ(LuaTextNumber(L"0x1p7777777777777"), HUGE_VAL);  // no overflow on the way
}
