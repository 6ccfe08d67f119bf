// velprocsvc.cpp - a test service: velprocsvc.exe NAME [hang]. It runs until asked to stop; with
// "hang" it reports "start pending" and gets no further (a stop request still ends it).
#include <windows.h>

#include <cwchar>

static SERVICE_STATUS_HANDLE g_status;
static HANDLE g_stop;
static bool g_hang;
static wchar_t* g_name;

static void report(DWORD state, DWORD accepted, DWORD waitHint) {
  static DWORD checkPoint = 0;
  SERVICE_STATUS status = {};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = accepted;
  status.dwWaitHint = waitHint;
  status.dwCheckPoint = ++checkPoint;
  SetServiceStatus(g_status, &status);
}

static DWORD WINAPI handler(DWORD control, DWORD, void*, void*) {
  if (control == SERVICE_CONTROL_STOP) {
    report(SERVICE_STOP_PENDING, 0, 500);
    SetEvent(g_stop);
    return NO_ERROR;
  }
  return control == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
}

static void WINAPI service_main(DWORD, wchar_t**) {
  g_status = RegisterServiceCtrlHandlerExW(g_name, handler, nullptr);
  if (!g_status) return;
  report(SERVICE_START_PENDING, 0, 500);
  if (g_hang) {
    WaitForSingleObject(g_stop, 120000);
    report(SERVICE_STOPPED, 0, 0);
    return;
  }
  Sleep(300);  // callers must wait for the running state, not assume it
  report(SERVICE_RUNNING, SERVICE_ACCEPT_STOP, 0);
  WaitForSingleObject(g_stop, INFINITE);
  Sleep(300);
  report(SERVICE_STOPPED, 0, 0);
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 1;
  g_name = argv[1];
  g_hang = argc > 2 && wcscmp(argv[2], L"hang") == 0;
  g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SERVICE_TABLE_ENTRYW table[] = {{g_name, service_main}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) ? 0 : 2;
}
