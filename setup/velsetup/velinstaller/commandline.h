// commandline.h - the host's own reading of the command line ("/Key value" pairs).
#pragma once
#include <map>
#include <string>

using CommandLineArgs = std::map<std::wstring, std::wstring>;

CommandLineArgs ParseCommandLineArgs(const std::wstring& commandLine);
// Unsigned decimal value of a key; 0 when absent or not a number.
unsigned long CommandLineNumber(const CommandLineArgs& args, const std::wstring& key);
