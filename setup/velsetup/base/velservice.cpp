// velservice.cpp - service control through the service control manager.
#include "velservice.h"

#include <algorithm>

#include "debugtrace.h"
#include "velhandle.h"

// Polling interval bounds: a zero wait hint must not spin, a long one must not oversleep.
constexpr DWORD kMinPollMs = 50;
constexpr DWORD kMaxPollMs = 1000;

// Matched without regard to case. Any other text gives kUnknown.
VelServiceAction VelParseServiceAction(const std::wstring& action) {
  if (_wcsicmp(action.c_str(), L"start") == 0) return VelServiceAction::kStart;
  if (_wcsicmp(action.c_str(), L"stop") == 0) return VelServiceAction::kStop;
  if (_wcsicmp(action.c_str(), L"delete") == 0) return VelServiceAction::kDelete;
  return VelServiceAction::kUnknown;
}

static void trace_unknown_error() {
  DebugTrace(L"Unknow Error in fun:%s\r\n", L"Lua_SCM");
  DebugTraceFailure(L"");
}

// Polls the service until it is in state wanted; false on a failed query or after timeoutMs.
static bool wait_for_state(SC_HANDLE service, DWORD wanted, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    SERVICE_STATUS status = {};
    if (!QueryServiceStatus(service, &status)) {
      trace_unknown_error();
      return false;
    }
    if (status.dwCurrentState == wanted) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) {
      DebugTrace(L"Service still in state %u, not %u, after %u ms\r\n", status.dwCurrentState, wanted,
                 timeoutMs);
      return false;
    }
    // A wait hint of 0 polls every 50 ms and one of 30000 every 1000 ms. The sleep never runs past
    // the deadline.
    const DWORD hint = std::clamp<DWORD>(status.dwWaitHint, kMinPollMs, kMaxPollMs);
    Sleep(static_cast<DWORD>(std::min<ULONGLONG>(hint, deadline - now)));
  }
}

static bool start_service(SC_HANDLE service, const SERVICE_STATUS& status, DWORD timeoutMs) {
  // Only a stopped service is started. A start-pending service is just waited on, and a running
  // one returns on the first poll.
  if (status.dwCurrentState == SERVICE_STOPPED && !StartServiceW(service, 0, nullptr)) {
    DebugTraceFailure(L"StartService failed!");
    return false;
  }
  return wait_for_state(service, SERVICE_RUNNING, timeoutMs);
}

static bool stop_service(SC_HANDLE service, const SERVICE_STATUS& status, DWORD timeoutMs) {
  SERVICE_STATUS ignored = {};
  // Only a running service is sent the stop control. Any other state is only waited on until
  // stopped or timed out.
  if (status.dwCurrentState == SERVICE_RUNNING &&
      !ControlService(service, SERVICE_CONTROL_STOP, &ignored)) {
    DebugTraceFailure(L"StopService failed!");
    return false;
  }
  return wait_for_state(service, SERVICE_STOPPED, timeoutMs);
}

bool VelControlService(const std::wstring& name, VelServiceAction action, DWORD timeoutMs) {
  // Deletion takes its own path because it needs DELETE access on the service.
  if (action == VelServiceAction::kDelete) return VelDeleteService(name, timeoutMs);
  UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, GENERIC_EXECUTE));
  if (!manager) {
    DebugTraceFailure(L"OpenSCManager failed!");
    return false;
  }
  UniqueServiceHandle service(
      OpenServiceW(manager.get(), name.c_str(), SERVICE_QUERY_STATUS | SERVICE_START | SERVICE_STOP));
  if (!service) {
    // A service that does not exist counts as success for start and stop alike.
    if (GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) return true;
    DebugTraceFailure(L"OpenService failed!");
    return false;
  }
  SERVICE_STATUS status = {};
  if (!QueryServiceStatus(service.get(), &status)) {
    DebugTraceFailure(L"QueryServiceStatus failed!");
    return false;
  }
  switch (action) {
    case VelServiceAction::kStart:
      return start_service(service.get(), status, timeoutMs);
    case VelServiceAction::kStop:
      return stop_service(service.get(), status, timeoutMs);
    default:
      // Reached for kUnknown, which has no action.
      trace_unknown_error();
      return false;
  }
}

bool VelDeleteService(const std::wstring& name, DWORD timeoutMs) {
  UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, GENERIC_EXECUTE));
  if (!manager) {
    DebugTraceFailure(L"OpenSCManager failed!");
    return false;
  }
  UniqueServiceHandle service(OpenServiceW(manager.get(), name.c_str(), SERVICE_QUERY_STATUS | SERVICE_STOP | DELETE));
  if (!service) {
    if (GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) return true;
    DebugTraceFailure(L"OpenService failed!");
    return false;
  }
  SERVICE_STATUS status = {};
  // A service that does not stop in time is still deleted: it goes when it stops.
  if (QueryServiceStatus(service.get(), &status) && status.dwCurrentState == SERVICE_START_PENDING &&
      wait_for_state(service.get(), SERVICE_RUNNING, timeoutMs))
    status.dwCurrentState = SERVICE_RUNNING;
  // The stop's result is ignored because deletion goes ahead either way.
  if (status.dwCurrentState != SERVICE_STOPPED) stop_service(service.get(), status, timeoutMs);
  // A service already marked for deletion counts as deleted.
  if (!DeleteService(service.get()) && GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE) {
    DebugTraceFailure(L"DeleteService failed!");
    return false;
  }
  return true;
}
