// velextract_runner.cpp - runs the script given on the command line with the engine; exit code 0
// when the script set the global "ok" to true, 1 when not, 3 when the script itself failed (its
// error and traceback go to the debug trace).
#include <windows.h>

#include <string>

#include "velstring.h"
#include "velscriptengine.h"
#include "scriptrunner.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const ScriptRun run = RunScriptChunk(VelWideToUtf8(argv[1]), "=runner");
  if (!run.ok) {
    OutputDebugStringW(VelUtf8ToWide(run.error).c_str());
    return 3;
  }
  return CVelScriptEngine::Instance()->GetGlobalBool("ok") ? 0 : 1;
}
