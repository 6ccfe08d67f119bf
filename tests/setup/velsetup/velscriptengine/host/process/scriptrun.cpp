// scriptrun.cpp - test scripts in the runner program, its traces, unique names.
#include "scriptrun.h"

#include "velstring.h"

// The counter is static and is incremented before use. In process 1234, the first call with stem
// L"Svc" gives L"Svc1234_1" and the next gives L"Svc1234_2", so names differ across calls and
// across test processes.
std::wstring UniqueName(const std::wstring& stem) {
  static int counter = 0;
  return stem + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++counter);
}

ProcessResult RunScriptProcess(const std::string& code, const std::wstring& extraArgs) {
  RunOptions options;
  options.captureTraces = true;
  const std::wstring commandLine =
      L"\"" + TestBinDir() + L"velluarun.exe\" \"" + VelUtf8ToWide(code) + L"\" " + extraArgs;
  return RunProcess(commandLine, options);
}

// Undoes the runner's \uXXXX escapes.
static std::wstring unescape(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, L"\\u") == 0 && i + 6 <= text.size()) {
      out += static_cast<wchar_t>(std::stoul(text.substr(i + 2, 4), nullptr, 16));
      // i stays on the backslash and moves past "u" and the four digits. The loop's ++i then lands
      // on the character after them.
      i += 5;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::wstring> ScriptTraces(const ProcessResult& result) {
  const std::wstring prefix = L"luarun: ";
  std::vector<std::wstring> lines;
  for (const std::wstring& trace : result.traces)
    if (trace.compare(0, prefix.size(), prefix) == 0) lines.push_back(unescape(trace.substr(prefix.size())));
  return lines;
}

std::wstring AllTraces(const ProcessResult& result) {
  std::wstring text;
  // A newline is added only where a trace lacks one, so traces ending in "\r\n" are not doubled.
  // An empty trace becomes a blank line.
  for (const std::wstring& trace : result.traces) text += trace + (trace.empty() || trace.back() != L'\n' ? L"\n" : L"");
  return text;
}
