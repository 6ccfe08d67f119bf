// scriptcall.h - test-side calls into the engine's script state: results as text, errors as test failures.
#pragma once
#include <string>
#include <vector>

// Each result of one call as text: nil, true, false, numbers with up to 14 digits,
// strings in double quotes, other values by their type name; a script error as
// "error: <message and traceback>".
using ScriptValues = std::vector<std::string>;

// Runs "return <expression>" (or a statement when it does not start with an expression).
ScriptValues ScriptCall(const std::string& expression);
// Quoted form of a UTF-16 text, for comparing with string results.
std::string Quoted(const std::wstring& text);

// Runs a chunk that must not fail; a failure is a test failure (message, traceback, code).
// The results as tostring gives them; none after a failure.
std::vector<std::string> RunScript(const std::string& code);
// The same for a chunk whose results do not matter: whether it ran.
bool RunScriptOk(const std::string& code);

// Script globals, set before a chunk and read after it, by the engine's own rules.
void SetScriptText(const char* name, const std::wstring& value);
bool ScriptBool(const char* name);
int ScriptNumber(const char* name);
