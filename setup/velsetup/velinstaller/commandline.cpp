// commandline.cpp - splits the command line at every "/" into key/value pairs.
#include "commandline.h"

#include <cwchar>
#include <string>

static bool is_trimmed(VelChar c) { return c == ' ' || c < 0x1E; }

static VelString trim(const VelString& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && is_trimmed(text[begin])) ++begin;
  while (end > begin && is_trimmed(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

static void store_token(CommandLineArgs& args, const VelString& token) {
  const size_t space = token.find(' ');
  const VelString key = token.substr(0, space);
  VelString value = space == VelString::npos ? VelString() : trim(token.substr(space));
  if (value.size() > 1 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  args[key] = value;
}

CommandLineArgs ParseCommandLineArgs(const VelString& commandLine) {
  CommandLineArgs args;
  size_t start = 0;
  while (start <= commandLine.size()) {
    size_t slash = commandLine.find('/', start);
    if (slash == VelString::npos) slash = commandLine.size();
    if (slash > start) store_token(args, commandLine.substr(start, slash - start));
    start = slash + 1;
  }
  return args;
}

unsigned long CommandLineNumber(const CommandLineArgs& args, const VelString& key) {
  auto it = args.find(key);
  if (it == args.end()) return 0;
  // The C library reads the number (as wide text also where VelChar is not wchar_t).
  const std::wstring wide(it->second.begin(), it->second.end());
  return std::wcstoul(wide.c_str(), nullptr, 10);
}
