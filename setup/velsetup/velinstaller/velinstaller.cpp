// velinstaller.cpp - process entry: log, scripts, single-instance guard, silent or interactive run.
#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <gdiplus.h>

#include "krdllsearch.h"
#include "debugtrace.h"
#include "krbaselog.h"
#include "velcomscope.h"
#include "velpath.h"
#include "velprocess.h"
#include "velscriptcontract.h"
#include "velscriptengine.h"
#include "velhandle.h"
#include "appinstance.h"
#include "commandline.h"
#include "installmgr.h"
#include "interactivestartup.h"
#include "listener.h"
#include "setuptransaction.h"
#include "veltransaction.h"

// From the first static object on, an exception, abort() or a crash ends through the one process
// end with its own code (never abort's 3, which the README gives to the user's Abort).
static const bool g_internalErrorsEnd = (VelEndOnInternalError(kExitInternalError), true);

static ULONG_PTR g_gdiplusToken = 0;

static void stop_gdiplus() { Gdiplus::GdiplusShutdown(g_gdiplusToken); }

static bool start_gdiplus() {
  Gdiplus::GdiplusStartupInput input;
  if (Gdiplus::GdiplusStartup(&g_gdiplusToken, &input, nullptr) != Gdiplus::Ok) return false;
  atexit(stop_gdiplus);
  return true;
}

// Static initialisation, in this order: the internal-error end, GDI+, then the script engine with
// its libraries.
static const bool g_gdiplusStarted = start_gdiplus();
CVelScriptEngine* g_scriptEngine = CVelScriptEngine::Instance();

// The install folder is the one VELSE_BeforeInit settled in global_install_path.
static void run_silent(CVelScriptEngine* engine) {
  engine->SetGlobalBool(kVelGlobalSilentInstall, true);
  DebugTrace(L"global_ss_install==true ~!\r\n");
  DebugTrace(L"start ss install!");
  CInstallMgr& mgr = CInstallMgr::Instance();
  mgr.BeforeInstall();
  mgr.OnInstall();
  mgr.BeforeComplete();
  mgr.AfterComplete();
  VelNotifyListener();
}

static bool is_silent(CVelScriptEngine* engine, const CommandLineArgs& args) {
  if (CommandLineAsksSilence(args)) return true;
  return engine->GetGlobalBool(kVelGlobalEnableSilentInstall) && engine->GetGlobalBool(kVelGlobalSilentInstall);
}

// The program's arguments as the system splits them, the program path first.
static std::vector<std::wstring> command_line_arguments() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  const UniqueLocal owner(reinterpret_cast<HLOCAL>(argv));
  if (!argv) return {};
  return std::vector<std::wstring>(argv, argv + count);
}

// The switches go to the scripts once, before their first event; what they mean is theirs.
static void hand_switches_to_scripts(CVelScriptEngine* engine, const CommandLineSwitches& switches) {
  for (const std::wstring& note : switches.notes) LogInfo("{}", note);
  for (const SwitchGlobal& global : SwitchGlobals(switches)) {
    if (const bool* flag = std::get_if<bool>(&global.value)) engine->SetGlobalBool(global.name, *flag);
    if (const double* number = std::get_if<double>(&global.value)) engine->SetGlobalNumber(global.name, *number);
    if (const std::wstring* text = std::get_if<std::wstring>(&global.value)) engine->SetGlobalString(global.name, *text);
  }
}

// Where a dialog run's statistics go, as configured; a host that cannot be read turns them off.
static StatisticsSettings statistics_settings(CVelScriptEngine* engine, int statAppId) {
  StatisticsSettings settings;
  settings.appId = statAppId;
  settings.unionIdKey = engine->GetGlobalString(kVelGlobalUnionIdKey);
  const std::wstring host = engine->GetGlobalString(kVelGlobalStatisticsHost);
  if (host.empty()) {
    LogInfo("no statistics host configured: no statistics are sent");
  } else if (!ParseStatisticsHost(host, &settings.host, &settings.port)) {
    LogInfo("the statistics host \"{}\" is not \"host\" or \"host:port\": no statistics are sent", host);
  }
  return settings;
}

// The install itself, with COM on this thread; true when it ran to its end. statAppId is the id
// the statistics module reports. A dialog that cannot be shown ends the process with its code.
// The scope was settled before VELSE_BeforeInit; a per-machine install without the rights for it
// ends once the event has said whether the run is silent (the event changes nothing).
static bool run_install(HINSTANCE instance, CVelScriptEngine* engine, const CommandLineArgs& args, int statAppId,
                        const ScopeDecision& scope) {
  const VelComScope com;
  CInstallMgr::Instance().BeforeInit();
  RefuseWithoutRights(scope, is_silent(engine, args) || CVelScriptEngine::IsUnattended());
  if (!is_silent(engine, args)) {
    if (RunInteractive(instance, statistics_settings(engine, statAppId))) return true;
    LogInfo("the install dialog cannot be shown (skin or layout): exit {}", kExitNoDialog);
    DebugTrace(L"the install dialog cannot be shown: exit %d\r\n", kExitNoDialog);
    VelEndProcess(kExitNoDialog);
  }
  CVelScriptEngine::SetUnattended(true);
  run_silent(engine);
  return true;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  // Libraries loaded by name from now on come from System32, never from the download folder.
  KRRestrictDllSearch();
  (void)g_internalErrorsEnd;
  (void)g_gdiplusStarted;
  const std::wstring temp = VelTempFolder();
  const std::wstring logPath = temp.empty() ? std::wstring() : temp + L"Install.log";
  if (logPath.empty()) {
    DebugTrace(L"GetTempPathW failed: no log this run\r\n");
  } else {
    DeleteFileW(logPath.c_str());
    CKRBaseLog::Instance().InitLogger(logPath);
  }
  const CommandLineArgs args = ParseCommandLineArgs(GetCommandLineW());
  const HWND listener = reinterpret_cast<HWND>(
      static_cast<ULONG_PTR>(CommandLineNumber(args, kVelKeyListenerWindow)));
  VelSetListener(listener);
  // After the listener's hook, so it runs before it: the listener hears of a run that is undone.
  VelTransactionRollBackOnProcessEnd();
  // Asked for by the parent: nobody is there to close an error box, from the first chunk on.
  if (CommandLineAsksSilence(args)) CVelScriptEngine::SetUnattended(true);
  const CommandLineSwitches switches = ReadCommandLineSwitches(command_line_arguments());

  CVelScriptEngine* engine = g_scriptEngine;
  // A damaged program (its own scripts unreadable) must not pass for a finished install.
  for (const wchar_t* chunk : {L"GLOBAL_VAR.LUAC", L"INSTSCRIPT.LUAC"}) {
    if (engine->DoResLua(L"LUA", chunk)) continue;
    // A stub the packer has not written resources into ends here too.
    LogInfo("the setup program's own script {} is missing or cannot be loaded: exit {}", chunk,
            kExitScriptsUnreadable);
    DebugTrace(L"DoResLua failed, %s: exit %d\r\n", chunk, kExitScriptsUnreadable);
    return kExitScriptsUnreadable;
  }
  hand_switches_to_scripts(engine, switches);

  std::wstring mutexBase = engine->GetGlobalString(kVelGlobalInstallMutexGuid);
  // A custom mutex name carries no app id; the statistics still report the configured one.
  const int statAppId = engine->GetGlobalNumber(kVelGlobalAppId);
  int appId = statAppId;
  if (mutexBase.empty()) {
    mutexBase = kDefaultMutexBase;
  } else {
    appId = 0;
  }
  AppInstance guard = CreateAppInstance(mutexBase, appId);
  if (guard.anotherRuns && args.find(kVelKeyInstallSilence) == args.end()) {
    DebugTrace(L"CreateAppInstance return true");
    return 0;
  }

  RecoverUnfinishedInstall(engine);
  const ScopeDecision scope = SettleInstallScope(engine, switches.scope);

  // The log goes at the next restart once the install has run (COM already left).
  if (run_install(instance, engine, args, statAppId, scope))
    MoveFileExW(logPath.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  return 0;
}
