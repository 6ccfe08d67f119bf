// debugtrace_test.cpp - the "xm " trace line and its length limit.
#include <gtest/gtest.h>

#include "debugtrace.h"

// Every formatted line starts with the "xm " prefix, and %s takes wide-string arguments.
TEST(DebugTrace, PrefixAndWideArguments) {
  EXPECT_EQ(DebugTraceFormat(L"%s %s", L"CVelScriptEngine::DeleteDirectories", L"C:\\x"),
            L"xm CVelScriptEngine::DeleteDirectories C:\\x");
  EXPECT_EQ(DebugTraceFormat(L"err:%d\r\n", 5), L"xm err:5\r\n");
}

// Text longer than the buffer is cut rather than rejected. The 5000 characters come back as
// kDebugTraceChars - 1, leaving one slot for the terminator, and the prefix is still kept.
TEST(DebugTrace, LongTextIsCutToTheBuffer) {
  std::wstring longText(5000, L'a');
  std::wstring line = DebugTraceFormat(L"%s", longText.c_str());
  EXPECT_EQ(line.size(), kDebugTraceChars - 1);
  EXPECT_EQ(line.compare(0, 3, L"xm "), 0);
}
