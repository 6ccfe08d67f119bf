// statprobe.cpp - drives the statistics module as the installer does and traces what it sees.
// statprobe LIBRARY APPID UNIONID HOST [ACTION...]: start-up, Init, actions, wait for them, exit
// sequence. LIBRARY "builtin" binds the statistics linked into the probe, as the setup program does;
// another name is a library file beside the probe, loaded by its full path.
#include <windows.h>

#include <cwchar>
#include <future>
#include <string>

#include "krdllsearch.h"
#include "debugtrace.h"
#include "krstatmodule.h"
#include "easytask0.h"
#include "velpath.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) return 2;
  KRRestrictDllSearch();
  std::shared_ptr<KRStatModule> module = KRStatModule::Instance();
  const std::wstring library = argv[1];
  const unsigned appId = (unsigned)wcstoul(argv[2], nullptr, 10);
  const unsigned unionId = (unsigned)wcstoul(argv[3], nullptr, 10);
  const bool ready = library == L"builtin"
                         ? module->Init(appId, unionId, argv[4])
                         : module->InitFromLibrary(VelModuleFolder(nullptr) + library, appId, unionId, argv[4]);
  DebugTrace(L"probe init=%d\r\n", ready ? 1 : 0);
  std::wstring queued;
  for (int i = 5; i < argc; ++i)
    queued += module->ReportAction((unsigned)wcstoul(argv[i], nullptr, 10)) ? L"1" : L"0";
  // Tasks run in posting order: once this one ran, the actions have reached the library.
  std::promise<void> drained;
  module->Post(EasyTask0::Make([&drained] { drained.set_value(); }));
  if (drained.get_future().wait_for(std::chrono::seconds(20)) != std::future_status::ready) return 3;
  DebugTrace(L"probe queued=%s\r\n", queued.c_str());
  DebugTrace(L"probe shutdown\r\n");
  module->Shutdown();
  DebugTrace(L"probe done stopped=%d\r\n", module->IsStopped() ? 1 : 0);
  return 0;
}
