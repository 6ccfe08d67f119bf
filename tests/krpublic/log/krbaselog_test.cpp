// krbaselog_test.cpp - daily log name, retention and record format.
#include <gtest/gtest.h>
#include <windows.h>

#include <regex>

#include "krbaselog.h"
#include "velpath.h"
#include "velstring.h"
#include "testfs.h"

// The wide form of the expected name for today's local date.
static std::wstring today_name(const std::wstring& base) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return KRLogDailyName(base, now.wYear, now.wMonth, now.wDay);
}

TEST(KRBaseLog, DailyNameHasTwoDigitMonthAndDay) {
  EXPECT_EQ(KRLogDailyName(L"Install", 2024, 3, 7), L"Install_2024-03-07.log");
  EXPECT_EQ(KRLogDailyName(L"Install", 2024, 11, 30), L"Install_2024-11-30.log");
}

// Retention removes only an earlier day's "<base>_YYYY-MM-DD.log" file. Longer bases, other
// suffixes, the undated file and a folder shaped like a daily file all stay.
TEST(KRBaseLog, CleanupDeletesOnlyEarlierDailyFilesOfThisLog) {
  ScratchDir dir(L"logclean");
  struct Case {
    std::wstring name;
    bool kept;
  } cases[] = {
      {L"Install_2024-03-06.log", false},  // an earlier day
      {today_name(L"Install"), true},
      {L"Install_notes.txt", true},        // someone else's file in the shared folder
      {L"Install_2024-03-06.log.bak", true},
      {L"Install.log", true},              // removed by start-up, not by the clean-up
      {L"Install", true},
      {L"Installer_2024-03-06.log", true},
      {L"Other_2024-03-06.log", true},
  };
  for (const Case& c : cases) ASSERT_TRUE(WriteTextFile(dir / c.name, "x"));
  MakeDirs(dir / L"Install_2024-01-01.log");  // a folder of that shape stays too

  // Folder and base go in as wide strings, so no conversion is needed here.
  KRLogFolderCleanup(dir.path(), L"Install");

  // Names are converted to UTF-8 only for the failure message.
  for (const Case& c : cases) EXPECT_EQ(FileExists(dir / c.name), c.kept) << VelWideToUtf8(c.name);
  EXPECT_TRUE(FileExists(dir / L"Install_2024-01-01.log"));
}

TEST(KRBaseLog, RecordsGoToTodaysFileWithPatternAndPrefix) {
  ScratchDir dir(L"logfile");
  const std::wstring today = dir / today_name(L"Install");
  // The file must exist before InitLogger so that appending can be observed.
  WriteTextFile(today, "earlier line\n");  // appended to, not truncated
  CKRBaseLog& log = CKRBaseLog::Instance();
  // The undated path is passed; records go to today's dated file beside it.
  log.InitLogger(dir / L"Install.log");
  ASSERT_TRUE(log.IsOpen());
  // A wide argument with non-ASCII characters must appear as those characters in the narrow
  // record.
  LogInfo("strAppPath:{} n={}", std::wstring(L"C:\\产品\\Tools\\"), 42);
  log.Shutdown();

  const std::string text = ReadTextFile(today);
  // rfind at position 0 matches only at the start, so the old line is still first: the file was
  // appended, not truncated.
  EXPECT_EQ(text.rfind("earlier line\n", 0), 0u);
  // The record starts with a bracketed millisecond timestamp, the level and a number, then the
  // source file, gtest's TestBody function and the line.
  const std::regex record(
      R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] \[info\] \[\d+\] )"
      R"(\[krbaselog_test\.cpp TestBody: \d+\] strAppPath:C:\\产品\\Tools\\ n=42)");
  EXPECT_TRUE(std::regex_search(text, record)) << text;
  // The undated path is never created as a file.
  EXPECT_FALSE(FileExists(dir / L"Install.log"));
}

TEST(KRBaseLog, LoggingOffWhenTheFileCannotBeOpened) {
  ScratchDir dir(L"logoff");
  WriteTextFile(dir / L"plainfile", "a file where a folder should be");
  CKRBaseLog& log = CKRBaseLog::Instance();
  // A plain file in place of the parent folder makes opening fail.
  log.InitLogger(dir / L"plainfile\\Install.log");
  EXPECT_FALSE(log.IsOpen());
  LogInfo("dropped {}", 1);  // must neither write nor raise
}

// A user name outside the ANSI code page puts the temporary folder there, or the log has such a name.
TEST(KRBaseLog, WidePathsOutsideTheAnsiCodePage) {
  struct Case {
    const wchar_t* folder;
    const wchar_t* base;
  } cases[] = {{L"日志测试", L"Install"}, {L"logs", L"安装日志"}};
  for (const Case& c : cases) {
    // A fresh scratch folder per case, so the second case does not see the first case's files.
    ScratchDir dir(L"logwide");
    const std::wstring folder = dir / c.folder;
    MakeDirs(folder);
    // An earlier day's file built with the same naming function. Its removal shows retention
    // matched the non-ANSI folder or base.
    const std::wstring earlier = VelJoinPath(folder, KRLogDailyName(c.base, 2024, 3, 6));
    // A non-log file with the same prefix, which retention must leave alone.
    const std::wstring other = VelJoinPath(folder, std::wstring(c.base) + L"_notes.txt");
    ASSERT_TRUE(WriteTextFile(earlier, "old\n") && WriteTextFile(other, "x"));
    CKRBaseLog& log = CKRBaseLog::Instance();
    log.InitLogger(VelJoinPath(folder, std::wstring(c.base) + L".log"));
    ASSERT_TRUE(log.IsOpen()) << VelWideToUtf8(folder);
    LogInfo("wide {}", 7);
    log.Shutdown();

    // Today's dated file is the one that received the record.
    const std::string text = ReadTextFile(VelJoinPath(folder, today_name(c.base)));
    // "TestBody: " shows that the source-location prefix was written.
    EXPECT_NE(text.find("TestBody: "), std::string::npos) << text;
    EXPECT_NE(text.find("] wide 7"), std::string::npos) << text;
    EXPECT_FALSE(FileExists(earlier)) << "retention sees the earlier day";
    EXPECT_TRUE(FileExists(other));
  }
}
