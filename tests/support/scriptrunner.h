// scriptrunner.h - runs a script chunk in the engine's state with a traceback handler; results and errors as text.
#pragma once
#include <string>
#include <vector>

// One result of a chunk: its type name and its text as tostring gives it.
struct ScriptResult {
  std::string type;
  std::string text;
};

struct ScriptRun {
  bool loaded = false;  // the chunk compiled
  bool ok = false;      // and ran without an error
  std::vector<ScriptResult> results;
  // After a failure, never empty: the compiler's message, or the error with a traceback.
  std::string error;

  std::vector<std::string> Texts() const;
};

// Runs code as one chunk in the engine's state, under its lock, through lua_pcall with a
// traceback handler instead of the engine's error report (which would end the program). The
// chunk is named chunkName (Lua's rules: "=name" as it is), or by its own text when null. The
// stack is left as it was.
ScriptRun RunScriptChunk(const std::string& code, const char* chunkName = nullptr);
