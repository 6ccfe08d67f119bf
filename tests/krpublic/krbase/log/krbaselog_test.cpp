// krbaselog_test.cpp - daily log name, retention and record format.
#include <gtest/gtest.h>
#include <windows.h>

#include <regex>

#include "krbaselog.h"
#include "velstring.h"
#include "testfs.h"

// Takes today's local date, so the expected file name in the tests below is right on whatever day
// they run.
static std::string today_name(const std::string& base) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return KRLogDailyName(base, now.wYear, now.wMonth, now.wDay);
}

TEST(KRBaseLog, DailyNameHasTwoDigitMonthAndDay) {
  EXPECT_EQ(KRLogDailyName("Install", 2024, 3, 7), "Install_2024-03-07.log");
  EXPECT_EQ(KRLogDailyName("Install", 2024, 11, 30), "Install_2024-11-30.log");
}

// Only an earlier day's file named exactly as the base, an underscore, a date and ".log" goes. A
// longer base ("Installer"), a trailing ".bak", another extension and a folder of the same shape
// all stay.
TEST(KRBaseLog, CleanupDeletesOnlyEarlierDailyFilesOfThisLog) {
  ScratchDir dir(L"logclean");
  struct Case {
    std::string name;
    bool kept;
  } cases[] = {
      {"Install_2024-03-06.log", false},  // an earlier day
      {today_name("Install"), true},
      {"Install_notes.txt", true},        // someone else's file in the shared folder
      {"Install_2024-03-06.log.bak", true},
      {"Install.log", true},              // removed by start-up, not by the clean-up
      {"Install", true},
      {"Installer_2024-03-06.log", true},
      {"Other_2024-03-06.log", true},
  };
  // The cases are narrow strings; they are widened for the file helpers and narrowed again for
  // KRLogFolderCleanup and InitLogger.
  for (const Case& c : cases) ASSERT_TRUE(WriteTextFile(dir / VelAnsiToWide(c.name), "x"));
  MakeDirs(dir / L"Install_2024-01-01.log");  // a folder of that shape stays too

  KRLogFolderCleanup(VelWideToAnsi(dir.path()), "Install");

  // The streamed name tells which case failed.
  for (const Case& c : cases) EXPECT_EQ(FileExists(dir / VelAnsiToWide(c.name)), c.kept) << c.name;
  EXPECT_TRUE(FileExists(dir / L"Install_2024-01-01.log"));
}

// InitLogger is given the undated "Install.log", but the records land in today's dated file in the
// same folder.
TEST(KRBaseLog, RecordsGoToTodaysFileWithPatternAndPrefix) {
  ScratchDir dir(L"logfile");
  const std::wstring today = dir / VelAnsiToWide(today_name("Install"));
  WriteTextFile(today, "earlier line\n");  // appended to, not truncated
  CKRBaseLog& log = CKRBaseLog::Instance();
  log.InitLogger(VelWideToAnsi(dir / L"Install.log"));
  ASSERT_TRUE(log.IsOpen());
  // The wide-string argument must come out as its own characters in the record, including the
  // non-ASCII ones.
  LogInfo("strAppPath:{} n={}", std::wstring(L"C:\\产品\\Tools\\"), 42);
  log.Shutdown();

  const std::string text = ReadTextFile(today);
  // rfind from position 0 matches only at the start, so the earlier content still leads the file:
  // the logger appended to it.
  EXPECT_EQ(text.rfind("earlier line\n", 0), 0u);
  // The record starts with a millisecond timestamp, the level and a number, then the source file,
  // the function and the line. TestBody is the function that gtest's TEST macro defines.
  const std::regex record(
      R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] \[info\] \[\d+\] )"
      R"(\[krbaselog_test\.cpp TestBody: \d+\] strAppPath:C:\\产品\\Tools\\ n=42)");
  EXPECT_TRUE(std::regex_search(text, record)) << text;
  // The undated path itself is never created.
  EXPECT_FALSE(FileExists(dir / L"Install.log"));
}

TEST(KRBaseLog, LoggingOffWhenTheFileCannotBeOpened) {
  ScratchDir dir(L"logoff");
  WriteTextFile(dir / L"plainfile", "a file where a folder should be");
  CKRBaseLog& log = CKRBaseLog::Instance();
  // A plain file where the parent folder should be makes the open fail.
  log.InitLogger(VelWideToAnsi(dir / L"plainfile\\Install.log"));
  EXPECT_FALSE(log.IsOpen());
  LogInfo("dropped {}", 1);  // must neither write nor raise
}
