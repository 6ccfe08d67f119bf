// velextract_runner.cpp - runs the script given on the command line with the engine; exit code 0
// when the script set the global "ok" to true, 1 when not, 3 when the script itself failed.
#include <windows.h>

#include <string>

#include "velstring.h"
#include "velscriptengine.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const std::string code = VelWideToUtf8(argv[1]);
  VELScriptEngine* engine = VELScriptEngine::Instance();
  if (!engine->DoBuffer(code.data(), code.size(), "runner")) return 3;
  return engine->GetGlobalBool("ok") ? 0 : 1;
}
