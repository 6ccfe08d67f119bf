// scriptrun.h - test scripts in the separate runner process, and names for the process tests.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "processrun.h"
#include "utf8text.h"

// A name that no other test (or other run of this one) uses: stem + process id + counter.
std::wstring UniqueName(const std::wstring& stem);

// Runs code in velluarun.exe with extra command-line text, collecting its debug traces;
// the script's trace(text) calls appear as "luarun: text".
ProcessResult RunScriptProcess(const std::string& code, const std::wstring& extraArgs = L"");
// The lines a runner's trace() calls wrote, in order.
std::vector<std::wstring> ScriptTraces(const ProcessResult& result);
// Every trace of a run, one per line, for failure messages.
std::wstring AllTraces(const ProcessResult& result);
