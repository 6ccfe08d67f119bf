// commandline.cpp - splits the command line at every "/" into key/value pairs.
#include "commandline.h"

#include <cwchar>

static bool is_trimmed(wchar_t c) { return c == L' ' || c < 0x1E; }

static std::wstring trim(const std::wstring& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && is_trimmed(text[begin])) ++begin;
  while (end > begin && is_trimmed(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

static void store_token(CommandLineArgs& args, const std::wstring& token) {
  const size_t space = token.find(L' ');
  const std::wstring key = token.substr(0, space);
  std::wstring value = space == std::wstring::npos ? std::wstring() : trim(token.substr(space));
  if (value.size() > 1 && value.front() == L'"' && value.back() == L'"')
    value = value.substr(1, value.size() - 2);
  args[key] = value;
}

CommandLineArgs ParseCommandLineArgs(const std::wstring& commandLine) {
  CommandLineArgs args;
  size_t start = 0;
  while (start <= commandLine.size()) {
    size_t slash = commandLine.find(L'/', start);
    if (slash == std::wstring::npos) slash = commandLine.size();
    if (slash > start) store_token(args, commandLine.substr(start, slash - start));
    start = slash + 1;
  }
  return args;
}

unsigned long CommandLineNumber(const CommandLineArgs& args, const std::wstring& key) {
  auto it = args.find(key);
  if (it == args.end()) return 0;
  return wcstoul(it->second.c_str(), nullptr, 10);
}
