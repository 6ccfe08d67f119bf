// commandline_test.cpp - the host's "/Key value" command-line reading.
#include <gtest/gtest.h>

#include "commandline.h"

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
  for (const Case& c : cases) {
    CommandLineArgs args = ParseCommandLineArgs(c.line);
    auto it = args.find(c.key);
    if (!c.value) {
      EXPECT_EQ(it, args.end()) << c.line;
      continue;
    }
    ASSERT_NE(it, args.end()) << c.line << " key " << c.key;
    EXPECT_EQ(it->second, c.value) << c.line;
  }
}

TEST(CommandLineArgs, ProgramPathIsTheFirstToken) {
  CommandLineArgs args = ParseCommandLineArgs(L"\"C:\\x\\setup.exe\" /A 1");
  EXPECT_EQ(args.begin()->first, L"\"C:\\x\\setup.exe\"");
  EXPECT_EQ(args.size(), 2u);
}

TEST(CommandLineArgs, ListenerWindowNumber) {
  EXPECT_EQ(CommandLineNumber(ParseCommandLineArgs(L"s /InstallListenWnd \"66052\""), L"InstallListenWnd"), 66052u);
  EXPECT_EQ(CommandLineNumber(ParseCommandLineArgs(L"s /InstallListenWnd abc"), L"InstallListenWnd"), 0u);
  EXPECT_EQ(CommandLineNumber(ParseCommandLineArgs(L"s /Other 5"), L"InstallListenWnd"), 0u);
}
