// velbridge_test_support.cpp - script runner and sample texts for the native bridge tests.
#include "velbridge_test_support.h"

#include <windows.h>

#include <lua.hpp>

#include "velstring.h"
#include "velscriptengine.h"
#include "processrun.h"
#include "scriptrunner.h"

// PTR is the pointer size; readptr(buf, off) reads a pointer-sized slot as a number (user-mode
// addresses fit a double exactly on both builds).
static const char kPrelude[] =
    "PTR = string.dump(function() end):byte(9)\n"
    "function readptr(buf, off)\n"
    "  if PTR == 4 then return buf:OffsetGetAsUInt32(off) end\n"
    "  return buf:OffsetGetAsUInt32(off) + buf:OffsetGetAsUInt32(off + 4) * 2^32\n"
    "end\n"
    "function eq(actual, expected, what)\n"
    "  if actual ~= expected then\n"
    "    error(string.format('%s: expected %s (%s), got %s (%s)', tostring(what), tostring(expected),\n"
    "          type(expected), tostring(actual), type(actual)), 2)\n"
    "  end\n"
    "end\n";

// The prelude's helpers are installed once per process. preludeDone is set only after an
// error-free run, so a failing prelude is retried, and its error returned, on every call. Both
// chunks are named '=bridge', so Lua shows 'bridge' as the source in their messages.
std::string RunBridgeScript(const std::string& code) {
  static bool preludeDone = false;
  if (!preludeDone) {
    const std::string error = RunScriptChunk(kPrelude, "=bridge").error;
    if (!error.empty()) return "prelude: " + error;
    preludeDone = true;
  }
  return RunScriptChunk(code, "=bridge").error;
}

// The Guard holds the engine across the push and the assignment. lua_pushlstring takes the
// explicit size, so bytes after an embedded NUL are kept.
void SetScriptGlobal(const char* name, const std::string& utf8) {
  CVelScriptEngine* engine = CVelScriptEngine::Instance();
  CVelScriptEngine::Guard guard(engine);
  lua_pushlstring(engine->State(), utf8.data(), utf8.size());
  lua_setglobal(engine->State(), name);
}

void SetScriptGlobal(const char* name, double number) {
  CVelScriptEngine* engine = CVelScriptEngine::Instance();
  CVelScriptEngine::Guard guard(engine);
  lua_pushnumber(engine->State(), number);
  lua_setglobal(engine->State(), name);
}

std::wstring BinFile(const wchar_t* name) { return TestBinDir() + name; }

// Takes the first candidate that survives conversion to the ANSI code page and back unchanged. It
// then records the first byte at or above 0x80 that is not part of a double-byte pair. Under a
// single-byte Western European code page, 'Déjà vu' passes and 'é' at byte 1 gives highIndex 1. If
// no candidate survives, text stays empty.
static AnsiSample make_sample() {
  AnsiSample sample;
  for (const wchar_t* candidate : {L"Déjà vu", L"Ωμέγα", L"Привет", L"安装程序", L"ÄÖÜ"}) {
    const std::string ansi = VelWideToAnsi(candidate);
    if (VelAnsiToWide(ansi) != candidate) continue;
    sample.text = candidate;
    sample.bytes = ansi.size();
    for (size_t i = 0; i < ansi.size(); ++i) {
      const unsigned char byte = static_cast<unsigned char>(ansi[i]);
      if (IsDBCSLeadByte(byte)) {
        ++i;  // skip its trail byte
        continue;
      }
      if (byte >= 0x80) {
        sample.highIndex = static_cast<int>(i);
        sample.highChar = VelWideToUtf8(VelAnsiToWide(ansi.substr(i, 1)));
        break;
      }
    }
    break;
  }
  return sample;
}

// Built once, on the first call, as a function-local static.
const AnsiSample& TheAnsiSample() {
  static const AnsiSample sample = make_sample();
  return sample;
}
