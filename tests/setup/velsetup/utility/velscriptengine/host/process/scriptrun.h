// scriptrun.h - running test scripts in the engine and in a separate runner process.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "processrun.h"

// Runs code in the engine's state; returns its results through tostring ("nil" for nil).
// A script error is reported as a test failure and gives no results.
std::vector<std::string> RunScript(const std::string& code);
// UTF-8 of a wide string, for building scripts.
std::string Utf8(const std::wstring& text);
// A name that no other test (or other run of this one) uses: stem + process id + counter.
std::wstring UniqueName(const std::wstring& stem);

// Runs code in velluarun.exe with extra command-line text, collecting its debug traces;
// the script's trace(text) calls appear as "luarun: text".
ProcessResult RunScriptProcess(const std::string& code, const std::wstring& extraArgs = L"");
// The lines a runner's trace() calls wrote, in order.
std::vector<std::wstring> ScriptTraces(const ProcessResult& result);
// Every trace of a run, one per line, for failure messages.
std::wstring AllTraces(const ProcessResult& result);
