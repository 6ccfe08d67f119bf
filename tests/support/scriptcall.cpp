// scriptcall.cpp - test-side calls into the engine's script state over the shared chunk runner.
#include "scriptcall.h"

#include <gtest/gtest.h>

#include "velstring.h"
#include "velscriptengine.h"
#include "scriptrunner.h"

// Strings get double quotes, nil, booleans and numbers keep their text, and any other value is
// named by type only, e.g. a table gives "table".
static std::string describe(const ScriptResult& result) {
  if (result.type == "string") return "\"" + result.text + "\"";
  if (result.type == "nil" || result.type == "boolean" || result.type == "number") return result.text;
  return result.type;
}

// Tries the text as an expression first and falls back to a statement only when that fails to
// compile, so an expression that raises an error is reported, not retried. A failure yields one
// entry.
ScriptValues ScriptCall(const std::string& expression) {
  ScriptRun run = RunScriptChunk("return " + expression);
  if (!run.loaded) run = RunScriptChunk(expression);
  if (!run.ok) return {"error: " + run.error};
  ScriptValues values;
  for (const ScriptResult& result : run.results) values.push_back(describe(result));
  return values;
}

std::string Quoted(const std::wstring& text) { return "\"" + VelWideToUtf8(text) + "\""; }

// Records a non-fatal test failure and still returns the run, whose ok stays false.
static ScriptRun run_or_fail(const std::string& code) {
  ScriptRun run = RunScriptChunk(code);
  if (!run.ok) ADD_FAILURE() << run.error << "\nin: " << code;
  return run;
}

// A failed run has no collected results, so this yields an empty list.
std::vector<std::string> RunScript(const std::string& code) { return run_or_fail(code).Texts(); }

bool RunScriptOk(const std::string& code) { return run_or_fail(code).ok; }

void SetScriptText(const char* name, const std::wstring& value) {
  CVelScriptEngine::Instance()->SetGlobalString(name, value);
}

bool ScriptBool(const char* name) { return CVelScriptEngine::Instance()->GetGlobalBool(name); }
int ScriptNumber(const char* name) { return CVelScriptEngine::Instance()->GetGlobalNumber(name); }
