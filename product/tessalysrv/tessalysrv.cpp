// tessalysrv.cpp - the sample product's Windows service "TessalySvc".
//   TessalySrv.exe --install     register (auto start) and start the service
//   TessalySrv.exe --uninstall   stop and delete it
//   (no argument)                the service process, started by the service control manager
#include <windows.h>

#include <cstdio>
#include <string>

#include "velhandle.h"
#include "velpath.h"

static const wchar_t kServiceName[] = L"TessalySvc";
static const wchar_t kDisplayName[] = L"Tessaly Service";
// wait_for_state polls once per step until kStopTimeoutMs: 20000 / 200 gives at most 100 queries,
// about 20 seconds.
static const DWORD kWaitStepMs = 200;
static const DWORD kStopTimeoutMs = 20000;

// ---------------------------------------------------------------- the service process
static SERVICE_STATUS_HANDLE g_statusHandle = nullptr;
static UniqueHandle g_stopEvent;  // kept to the end: a late stop request still finds it

// Stop and shutdown are offered only in SERVICE_RUNNING, so while start or stop is pending the
// control manager sends no stop; the checkpoint stays 0, and waitHint tells it how long to wait
// before the next report.
static void report_state(DWORD state, DWORD waitHint) {
  SERVICE_STATUS status = {};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  status.dwWaitHint = waitHint;
  SetServiceStatus(g_statusHandle, &status);
}

// Stop and shutdown report STOP_PENDING first and then signal the event; service_main, blocked on
// that event, wakes and reports SERVICE_STOPPED. INTERROGATE needs no work because every state
// change is already reported.
static DWORD WINAPI control_handler(DWORD control, DWORD, void*, void*) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      report_state(SERVICE_STOP_PENDING, 2000);
      SetEvent(g_stopEvent.get());
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

static void WINAPI service_main(DWORD, wchar_t**) {
  // The handler must be registered before any SetServiceStatus, since report_state uses the handle
  // it returns; without one no status can be reported at all.
  g_statusHandle = RegisterServiceCtrlHandlerExW(kServiceName, control_handler, nullptr);
  if (!g_statusHandle) return;
  report_state(SERVICE_START_PENDING, 2000);
  // A manual-reset event created unsignalled: once set, it stays set, so a second stop request
  // finds it signalled too.
  g_stopEvent.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!g_stopEvent) {
    report_state(SERVICE_STOPPED, 0);
    return;
  }
  report_state(SERVICE_RUNNING, 0);
  WaitForSingleObject(g_stopEvent.get(), INFINITE);
  report_state(SERVICE_STOPPED, 0);
}

// ---------------------------------------------------------------- registration
static bool wait_for_state(SC_HANDLE service, DWORD wanted) {
  // Returns false on a failed query or when the wanted state has not appeared within the timeout.
  for (DWORD waited = 0; waited < kStopTimeoutMs; waited += kWaitStepMs) {
    SERVICE_STATUS status = {};
    if (!QueryServiceStatus(service, &status)) return false;
    if (status.dwCurrentState == wanted) return true;
    Sleep(kWaitStepMs);
  }
  return false;
}

static int install_service() {
  UniqueServiceHandle scm(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE | SC_MANAGER_CONNECT));
  if (!scm) {
    std::fwprintf(stderr, L"OpenSCManager failed: %lu\n", GetLastError());
    return 1;
  }
  // Quoted: the install folder usually contains spaces.
  const std::wstring command = L"\"" + VelModulePath(nullptr) + L"\"";
  UniqueServiceHandle service(CreateServiceW(scm.get(), kServiceName, kDisplayName, SERVICE_ALL_ACCESS,
                                             SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                             command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  // When the service already exists it is reconfigured to this program's path and started again
  // rather than treated as an error.
  if (!service && GetLastError() == ERROR_SERVICE_EXISTS) {
    UniqueServiceHandle existing(OpenServiceW(scm.get(), kServiceName, SERVICE_ALL_ACCESS));
    if (existing && ChangeServiceConfigW(existing.get(), SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                         SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr, nullptr,
                                         nullptr, nullptr, kDisplayName)) {
      // A service that is already running counts as started, so running --install twice succeeds.
      if (!StartServiceW(existing.get(), 0, nullptr) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING) {
        std::fwprintf(stderr, L"StartService failed: %lu\n", GetLastError());
        return 1;
      }
      return wait_for_state(existing.get(), SERVICE_RUNNING) ? 0 : 1;
    }
  }
  if (!service) {
    std::fwprintf(stderr, L"CreateService failed: %lu\n", GetLastError());
    return 1;
  }
  SERVICE_DESCRIPTIONW description = {const_cast<wchar_t*>(L"Background service of the Tessaly sample product.")};
  // The description is written only on the fresh-create path, and a failure to write it is
  // ignored.
  ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &description);
  if (!StartServiceW(service.get(), 0, nullptr)) {
    std::fwprintf(stderr, L"StartService failed: %lu\n", GetLastError());
    return 1;
  }
  return wait_for_state(service.get(), SERVICE_RUNNING) ? 0 : 1;
}

static int uninstall_service() {
  UniqueServiceHandle scm(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!scm) return 1;
  UniqueServiceHandle service(OpenServiceW(scm.get(), kServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  // A service that does not exist counts as already uninstalled, so --uninstall is exit 0 when
  // repeated.
  if (!service) return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST ? 0 : 1;
  SERVICE_STATUS status = {};
  // If ControlService fails, for example because the service is not running, it goes straight to
  // DeleteService without waiting.
  if (ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) wait_for_state(service.get(), SERVICE_STOPPED);
  return DeleteService(service.get()) ? 0 : 1;
}

int wmain(int argc, wchar_t** argv) {
  if (argc > 1 && lstrcmpW(argv[1], L"--install") == 0) return install_service();
  if (argc > 1 && lstrcmpW(argv[1], L"--uninstall") == 0) return uninstall_service();
  SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(kServiceName), service_main}, {nullptr, nullptr}};
  // The dispatcher call fails when the program was not started by the service control manager,
  // such as from a console without a switch, so the usage text is printed and the exit code is 2.
  if (!StartServiceCtrlDispatcherW(table)) {
    std::fwprintf(stderr, L"usage: TessalySrv.exe --install | --uninstall\n");
    return 2;
  }
  return 0;
}
