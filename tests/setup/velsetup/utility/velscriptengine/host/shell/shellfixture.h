// shellfixture.h - running script snippets against the host functions, and waiting for what they start.
#pragma once
#include <windows.h>

#include <string>

// Runs code in the engine's state; false (and a test failure) when it did not load or raised an error.
bool RunScript(const std::string& code);
// Script globals, set before a snippet and read after it.
void SetScriptText(const char* name, const std::wstring& value);
bool ScriptBool(const char* name);
int ScriptNumber(const char* name);

// The launch-test program and where it reports.
std::wstring ChildPath();
// The file's text once it contains the wanted text, or what it holds when timeoutMs has passed.
std::string WaitForText(const std::wstring& path, const std::string& wanted, DWORD timeoutMs);
// Ends a child still running, named by the "pid N" line of its report.
void EndChildOf(const std::wstring& report);
