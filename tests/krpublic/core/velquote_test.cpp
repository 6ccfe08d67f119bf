// velquote_test.cpp - quoted arguments come back unchanged from CommandLineToArgvW.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "velhandle.h"
#include "velprocess.h"
#include "velstring.h"

// Splits a line the way a started program receives its argv. UniqueLocal owns the block that
// CommandLineToArgvW returns. A failed parse gives an empty vector, which the size assertions then
// report.
static std::vector<std::wstring> parse(const std::wstring& line) {
  int argc = 0;
  UniqueLocal argv(reinterpret_cast<HLOCAL>(CommandLineToArgvW(line.c_str(), &argc)));
  if (!argv) return {};
  wchar_t** args = reinterpret_cast<wchar_t**>(argv.get());
  return std::vector<std::wstring>(args, args + argc);
}

// The cases sit where the quoting rules differ: empty text, spaces, tabs and line breaks, runs of
// backslashes before a quote or at the end (these must double inside quotes), backslashes
// elsewhere (these stay single), embedded quotes, and non-ASCII text.
static const wchar_t* const kArguments[] = {
    L"plain",
    L"",
    L"two words",
    L"tab\there",
    L"line\nbreak",
    L"C:\\dir with space\\",     // a folder: the closing quote must not be escaped
    L"trailing\\\\",
    L"\\\\server\\share",        // backslashes not before a quote stay single
    L"say \"hi\"",               // embedded quotes
    L"a\\\"b",                   // a backslash before a quote
    L"a\\\\\"b",
    L"\"",
    L"\"\"",
    L"\\\"",
    L"/suggest:too \"slow\"",
    L"/from:C:\\Program Files\\T\\",
    L"产品 目录\\",
};

TEST(VelQuoteArgument, EachArgumentComesBackUnchanged) {
  for (const wchar_t* arg : kArguments) {
    // Putting the quoted argument between a program name and a following word exposes a quote that
    // stays open or a closing quote that got escaped. Either shows up as a wrong count or a
    // swallowed "next".
    const std::wstring line = L"x.exe " + VelQuoteArgument(arg) + L" next";
    const std::vector<std::wstring> args = parse(line);
    ASSERT_EQ(args.size(), 3u) << VelWideToUtf8(line);
    EXPECT_EQ(args[1], arg) << VelWideToUtf8(line);
    EXPECT_EQ(args[2], L"next") << VelWideToUtf8(line);
  }
}

// Joining every argument on one line checks that no quoting leaks into a neighbour. The program
// path in front contains a space and is quoted the same way.
TEST(VelQuoteArgument, AllArgumentsInOneLineComeBackInOrder) {
  std::wstring line = VelQuoteArgument(L"C:\\Program Files\\x.exe");
  for (const wchar_t* arg : kArguments) line += L" " + VelQuoteArgument(arg);
  const std::vector<std::wstring> args = parse(line);
  // The sizeof ratio counts the entries, so 17 arguments plus the program name give 18 elements.
  ASSERT_EQ(args.size(), 1 + sizeof kArguments / sizeof kArguments[0]) << VelWideToUtf8(line);
  EXPECT_EQ(args[0], L"C:\\Program Files\\x.exe");  // the program name in front
  for (size_t i = 0; i < sizeof kArguments / sizeof kArguments[0]; ++i)
    EXPECT_EQ(args[i + 1], kArguments[i]) << VelWideToUtf8(line);
}
