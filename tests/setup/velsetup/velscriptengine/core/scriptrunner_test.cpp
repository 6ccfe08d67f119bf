// scriptrunner_test.cpp - the shared chunk runner every script test relies on: results, errors, the stack.
#include <gtest/gtest.h>
#include <lua.hpp>

#include "velscriptengine.h"
#include "scriptcall.h"
#include "scriptrunner.h"

// A runner that took an error for success, lost the traceback or left values behind would let
// failing scripts pass unnoticed in every other test.
TEST(ScriptRunner, ResultsErrorsAndTheStack) {
  // chunkName nullptr leaves the runner's default name. loaded is false only for a syntax error,
  // and errorParts are fragments that must all appear in the error text, traceback included.
  struct Case {
    const char* code;
    const char* chunkName;
    bool loaded;
    bool ok;
    std::vector<std::string> texts;
    std::vector<const char*> errorParts;
  } cases[] = {
      {"return 1, 'a', nil, true, 2.5", nullptr, true, true, {"1", "a", "nil", "true", "2.5"}, {}},
      {"runner_global = 1", nullptr, true, true, {}, {}},
      {"return (", "=broken", false, false, {}, {"broken:1:"}},
      {"local function deep() error('boom') end\ndeep()", "=named", true, false, {},
       {"named:1: boom", "stack traceback:", "named:2:"}},
      {"error({})", nullptr, true, false, {}, {"(error object is not a string)", "stack traceback:"}},
  };
  lua_State* L = CVelScriptEngine::Instance()->State();
  // The stack height is taken once and checked after every case, so no run may leave values or its
  // error on the stack.
  const int top = lua_gettop(L);
  for (const Case& c : cases) {
    const ScriptRun run = RunScriptChunk(c.code, c.chunkName);
    EXPECT_EQ(run.loaded, c.loaded) << c.code;
    EXPECT_EQ(run.ok, c.ok) << c.code;
    EXPECT_EQ(run.Texts(), c.texts) << c.code;
    EXPECT_EQ(run.error.empty(), c.ok) << c.code;
    for (const char* part : c.errorParts) EXPECT_NE(run.error.find(part), std::string::npos) << part << " in " << run.error;
    EXPECT_EQ(lua_gettop(L), top) << c.code;
  }
}

// ScriptCall quotes strings and shows a table by its type name. A statement gives no values, and
// its global is visible to the next call.
TEST(ScriptRunner, ScriptCallDescribesValuesAndTakesStatements) {
  struct Case {
    const char* expression;
    ScriptValues expected;
  } cases[] = {
      {"'x', 3, nil, false", {"\"x\"", "3", "nil", "false"}},
      {"{}", {"table"}},
      {"call_global = 2", {}},
      {"call_global", {"2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ScriptCall(c.expression), c.expected) << c.expression;
  // A raised error comes back as a single value starting with 'error: ' and holding the message.
  const ScriptValues error = ScriptCall("error('call failed')");
  ASSERT_EQ(error.size(), 1u);
  EXPECT_EQ(error[0].rfind("error: ", 0), 0u) << error[0];
  EXPECT_NE(error[0].find("call failed"), std::string::npos) << error[0];
}
