// krstatmodule.h - the installer's binding to the statistics library: built into the program, or "qnstat.dll" by full path.
#pragma once
#include <windows.h>

#include <string>

#include "qnstat.h"
#include "velhandle.h"
#include "threadpoolimpl.h"
#include "csinglet.h"

// The library's exports as looked up; an entry is null when it is missing or nothing is loaded.
struct KRStatExports {
  decltype(&::stat_init) stat_init = nullptr;
  decltype(&::stat_proxy) stat_proxy = nullptr;
  decltype(&::stat_dispatch_addr) stat_dispatch_addr = nullptr;
  decltype(&::stat_online_addr) stat_online_addr = nullptr;
  decltype(&::stat_action_addr) stat_action_addr = nullptr;
  decltype(&::stat_install_addr) stat_install_addr = nullptr;
  decltype(&::stat_loginout_addr) stat_loginout_addr = nullptr;
  decltype(&::stat_unionid) stat_unionid = nullptr;
  decltype(&::stat_appid) stat_appid = nullptr;
  decltype(&::stat_level) stat_level = nullptr;
  decltype(&::stat_version) stat_version = nullptr;
  decltype(&::stat_version_ex) stat_version_ex = nullptr;
  decltype(&::stat_online) stat_online = nullptr;
  decltype(&::stat_offline) stat_offline = nullptr;
  decltype(&::stat_action) stat_action = nullptr;
  decltype(&::stat_mutilaction) stat_mutilaction = nullptr;
  decltype(&::stat_install) stat_install = nullptr;
  decltype(&::stat_close) stat_close = nullptr;
  decltype(&::stat_app_install) stat_app_install = nullptr;
  decltype(&::stat_http_post) stat_http_post = nullptr;
  UniqueLibrary module;  // freed when the table is cleared
};

// The statistics library's dispatch port unless another is given.
constexpr unsigned int kKRStatDispatchPort = 8700;

class KRStatModule : public CSingleT<KRStatModule>, public ThreadPoolImpl {
 public:
  ~KRStatModule() override;

  // Starts the worker, binds the statistics library built into the program and passes the app
  // id, union id, the program's product version and the dispatch host and port; the result of
  // stat_init.
  // The setup program's folder is a download folder: no library is loaded from it.
  bool Init(unsigned int appId, unsigned int unionId, const std::wstring& dispatchHost,
            unsigned int dispatchPort = kKRStatDispatchPort);
  // The same with a statistics library loaded by its full path (false when it or its stat_init
  // is missing): a library built apart, as the probe programs of the tests load.
  bool InitFromLibrary(const std::wstring& libraryPath, unsigned int appId, unsigned int unionId,
                       const std::wstring& dispatchHost, unsigned int dispatchPort = kKRStatDispatchPort);
  // Queues stat_mutilaction with the one id on the worker; true when queued.
  bool ReportAction(unsigned int actionId);
  // Frees the library and clears the export table.
  void UnloadLibrary();
  // The exit sequence: Stop, stat_offline, stat_close(200), UnloadLibrary.
  void Shutdown();

  const KRStatExports& Exports() const { return exports_; }

 private:
  friend class CSingleT<KRStatModule>;
  KRStatModule();
  // Keeps the identifiers, starts the worker and clears the table.
  void Begin(unsigned int appId, unsigned int unionId, const std::wstring& dispatchHost, unsigned int dispatchPort);
  void BindBuiltIn();
  void LookUpExports();
  void PassIdentifiers();
  // Passes the identifiers, then stat_init's result.
  bool Finish();

  KRStatExports exports_;
  unsigned int appId_ = 0;
  unsigned int unionId_ = 0;
  std::wstring dispatchHost_;
  unsigned int dispatchPort_ = kKRStatDispatchPort;
};

// Product version of a module's file (nullptr: the program): major, minor, build, revision;
// 1, 0, 0, 1 when it has no version resource.
void KRProductVersion(HMODULE module, unsigned int parts[4]);
