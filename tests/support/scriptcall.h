// scriptcall.h - calls into the engine's script state from tests and shows the results as text.
#pragma once
#include <string>
#include <vector>

// Each result of one call as text: nil, true, false, numbers with up to 14 digits,
// strings in double quotes; a script error as "error: <message>".
using ScriptValues = std::vector<std::string>;

// Runs "return <expression>" (or a statement when it does not start with an expression).
ScriptValues ScriptCall(const std::string& expression);
// Quoted form of a UTF-16 text, for comparing with string results.
std::string Quoted(const std::wstring& text);
