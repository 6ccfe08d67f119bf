// velbridge_test_support.h - runs bridge scripts in the engine's state and reports their errors.
#pragma once
#include <string>

// Runs a chunk with the shared chunk runner (never the engine's error report, which would end
// the process): "" on success, else the message and a traceback.
// The chunk sees eq(actual, expected, what) and the globals set below.
std::string RunBridgeScript(const std::string& code);

void SetScriptGlobal(const char* name, const std::string& utf8);
void SetScriptGlobal(const char* name, double number);

// Full path of a test program's neighbour in the build's bin folder.
std::wstring BinFile(const wchar_t* name);

// Text in the ANSI code page for 8-bit tests: a sample with at least one byte >= 0x80 that
// survives the round trip, its byte count, and the first such byte that is a character on
// its own (index, and that character as UTF-8; index -1 in a double-byte code page without one).
struct AnsiSample {
  std::wstring text;
  size_t bytes = 0;
  int highIndex = -1;
  std::string highChar;
};
const AnsiSample& TheAnsiSample();
