// krstatmodule.cpp - binds the statistics library, passes the identifiers, reports actions off the UI thread.
#include "krstatmodule.h"

#include <system_error>
#include <vector>

#include "krdllsearch.h"
#include "velpath.h"
#include "debugtrace.h"
#include "velstring.h"
#include "easytask0.h"

// Passed to stat_close by Shutdown as the code of a normal exit.
static const unsigned int kExitCloseCode = 200;

// Stores the export named name in slot, or null when the module lacks it, so every caller tests
// the entry before calling it.
template <typename Fn>
static void look_up(HMODULE module, const char* name, Fn& slot) {
  // Through a plain function pointer type: a direct cast between function types draws a warning.
  slot = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

void KRProductVersion(HMODULE module, unsigned int parts[4]) {
  // Set first so that every early return below still leaves a usable version of 1.0.0.1.
  parts[0] = 1, parts[1] = 0, parts[2] = 0, parts[3] = 1;
  const std::wstring path = VelModulePath(module);
  if (path.empty()) return;
  DWORD ignored = 0;
  // A size of 0 means the file has no version resource or could not be read.
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return;
  std::vector<BYTE> block(size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  // The size check makes sure the returned block really holds a whole VS_FIXEDFILEINFO before its
  // fields are read.
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()) ||
      !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || !fixed ||
      fixedSize < sizeof(VS_FIXEDFILEINFO))
    return;
  // Each 32-bit half holds two parts: dwProductVersionMS 0x00020005 gives major 2 and minor 5.
  parts[0] = HIWORD(fixed->dwProductVersionMS);
  parts[1] = LOWORD(fixed->dwProductVersionMS);
  parts[2] = HIWORD(fixed->dwProductVersionLS);
  parts[3] = LOWORD(fixed->dwProductVersionLS);
}

// One worker, so queued reports run one at a time in the order they were posted.
KRStatModule::KRStatModule() : ThreadPoolImpl(1) {}

KRStatModule::~KRStatModule() {
  // The worker may be inside a library call: stop it before the table and library go.
  Stop();
  UnloadLibrary();
}

void KRStatModule::Begin(unsigned int appId, unsigned int unionId, const std::wstring& dispatchHost,
                         unsigned int dispatchPort) {
  // Kept for PassIdentifiers, which runs only after the table is bound.
  appId_ = appId;
  unionId_ = unionId;
  dispatchHost_ = dispatchHost;
  dispatchPort_ = dispatchPort;
  try {
    Start();
  } catch (const std::system_error& e) {
    DebugTrace(L"KRStatModule: worker not started: %hs\r\n", e.what());
  }
  // Frees any library left by an earlier Init, so a second Init binds from an empty table.
  UnloadLibrary();
}

bool KRStatModule::Init(unsigned int appId, unsigned int unionId, const std::wstring& dispatchHost,
                        unsigned int dispatchPort) {
  Begin(appId, unionId, dispatchHost, dispatchPort);
  // Every entry is set here, so Finish's check for a null stat_init matters only for a loaded
  // library.
  BindBuiltIn();
  return Finish();
}

bool KRStatModule::InitFromLibrary(const std::wstring& libraryPath, unsigned int appId, unsigned int unionId,
                                   const std::wstring& dispatchHost, unsigned int dispatchPort) {
  Begin(appId, unionId, dispatchHost, dispatchPort);
  exports_.module.reset(KRLoadLibraryFullPath(libraryPath));
  // The table stays cleared on failure: stat_init is never called, and queued actions find no
  // stat_mutilaction and do nothing.
  if (!exports_.module) {
    DebugTrace(L"KRStatModule: %s not loaded (%d)\r\n", libraryPath.c_str(), (int)GetLastError());
    return false;
  }
  LookUpExports();
  return Finish();
}

bool KRStatModule::Finish() {
  PassIdentifiers();
  // The identifiers go in before stat_init, so the library already has them when it initialises.
  return exports_.stat_init ? exports_.stat_init() : false;
}

// The same table as a loaded library's, so calls and traces do not depend on the form.
void KRStatModule::BindBuiltIn() {
  exports_.stat_init = &::stat_init;
  exports_.stat_proxy = &::stat_proxy;
  exports_.stat_dispatch_addr = &::stat_dispatch_addr;
  exports_.stat_online_addr = &::stat_online_addr;
  exports_.stat_action_addr = &::stat_action_addr;
  exports_.stat_install_addr = &::stat_install_addr;
  exports_.stat_loginout_addr = &::stat_loginout_addr;
  exports_.stat_unionid = &::stat_unionid;
  exports_.stat_appid = &::stat_appid;
  exports_.stat_level = &::stat_level;
  exports_.stat_version = &::stat_version;
  exports_.stat_version_ex = &::stat_version_ex;
  exports_.stat_online = &::stat_online;
  exports_.stat_offline = &::stat_offline;
  exports_.stat_action = &::stat_action;
  exports_.stat_mutilaction = &::stat_mutilaction;
  exports_.stat_install = &::stat_install;
  exports_.stat_close = &::stat_close;
  exports_.stat_app_install = &::stat_app_install;
  exports_.stat_http_post = &::stat_http_post;
}

void KRStatModule::LookUpExports() {
  // A missing export only leaves its entry null; the library still binds, and only a missing
  // stat_init makes Init return false.
  HMODULE m = exports_.module.get();
  look_up(m, "stat_init", exports_.stat_init);
  look_up(m, "stat_proxy", exports_.stat_proxy);
  look_up(m, "stat_dispatch_addr", exports_.stat_dispatch_addr);
  look_up(m, "stat_online_addr", exports_.stat_online_addr);
  look_up(m, "stat_action_addr", exports_.stat_action_addr);
  look_up(m, "stat_install_addr", exports_.stat_install_addr);
  look_up(m, "stat_loginout_addr", exports_.stat_loginout_addr);
  look_up(m, "stat_unionid", exports_.stat_unionid);
  look_up(m, "stat_appid", exports_.stat_appid);
  look_up(m, "stat_level", exports_.stat_level);
  look_up(m, "stat_version", exports_.stat_version);
  look_up(m, "stat_version_ex", exports_.stat_version_ex);
  look_up(m, "stat_online", exports_.stat_online);
  look_up(m, "stat_offline", exports_.stat_offline);
  look_up(m, "stat_action", exports_.stat_action);
  look_up(m, "stat_mutilaction", exports_.stat_mutilaction);
  look_up(m, "stat_install", exports_.stat_install);
  look_up(m, "stat_close", exports_.stat_close);
  look_up(m, "stat_app_install", exports_.stat_app_install);
  look_up(m, "stat_http_post", exports_.stat_http_post);
}

void KRStatModule::PassIdentifiers() {
  // Only the low bits are passed: appId 0x1234 goes as 0x34, and unionId 0x12345 goes as 0x2345.
  if (exports_.stat_appid) exports_.stat_appid(appId_ & 0xFF);
  if (exports_.stat_unionid) exports_.stat_unionid(unionId_ & 0xFFFF);
  unsigned int version[4];
  // A null module selects the running program's own file, so the installer's product version is
  // reported.
  KRProductVersion(nullptr, version);
  if (exports_.stat_version_ex) exports_.stat_version_ex(version[0], version[1], version[2], version[3]);
  const std::string host = VelWideToAnsi(dispatchHost_);
  if (exports_.stat_dispatch_addr) exports_.stat_dispatch_addr(host.c_str(), dispatchPort_);
}

bool KRStatModule::ReportAction(unsigned int actionId) {
  // The table is read when the task runs on the worker, not when it is posted.
  auto task = EasyTask0::Make([this, actionId] {
    unsigned int ids[1] = {actionId};
    if (exports_.stat_mutilaction) exports_.stat_mutilaction(ids, 1, 0);
  });
  // Post returns true for any non-null task, even while the worker is stopped.
  return Post(task);
}

void KRStatModule::UnloadLibrary() {
  // The new, empty table's UniqueLibrary replaces the old one, which frees the module.
  exports_ = KRStatExports();  // the library goes with the old table
}

void KRStatModule::Shutdown() {
  // Stopping first drops the queued actions and waits for a running one, so no action reaches the
  // library after stat_offline or after it is freed.
  Stop();
  if (exports_.stat_offline) exports_.stat_offline();
  if (exports_.stat_close) exports_.stat_close(kExitCloseCode);
  UnloadLibrary();
}
