// qnstat.cpp - the exports of "qnstat.dll"; each call leaves one "qnstat ..." debug trace.
#include "qnstat.h"

#include <string>

#include "debugtrace.h"
#include "statsession.h"

// Every export works on the same process-wide session.
static StatSession& session() { return StatSession::Instance(); }

// Only for the traces; the real calls still receive the null pointer.
static const char* text_or_null(const char* text) { return text ? text : "(null)"; }

static void set_endpoint(const wchar_t* name, StatEndpointKind kind, const char* host, unsigned int port) {
  DebugTrace(L"qnstat %s(%hs,%u)\r\n", name, text_or_null(host), port);
  // A null host reaches SetEndpoint, which stores it as empty text.
  session().SetEndpoint(kind, host, port);
}

extern "C" {

bool WINAPI stat_init() {
  const bool ready = session().Init();
  DebugTrace(L"qnstat stat_init() -> %d\r\n", ready ? 1 : 0);
  return ready;
}

void WINAPI stat_proxy(const char* host, unsigned int port) {
  // Only traced; nothing is stored.
  DebugTrace(L"qnstat stat_proxy(%hs,%u) ignored\r\n", text_or_null(host), port);
}

void WINAPI stat_dispatch_addr(const char* host, unsigned int port) {
  set_endpoint(L"stat_dispatch_addr", StatEndpointKind::Dispatch, host, port);
}

void WINAPI stat_online_addr(const char* host, unsigned int port) {
  set_endpoint(L"stat_online_addr", StatEndpointKind::Online, host, port);
}

void WINAPI stat_action_addr(const char* host, unsigned int port) {
  // Only traced: the action endpoint is never stored.
  DebugTrace(L"qnstat stat_action_addr(%hs,%u) ignored\r\n", text_or_null(host), port);
}

void WINAPI stat_install_addr(const char* host, unsigned int port) {
  set_endpoint(L"stat_install_addr", StatEndpointKind::Install, host, port);
}

void WINAPI stat_loginout_addr(const char* host, unsigned int port) {
  set_endpoint(L"stat_loginout_addr", StatEndpointKind::LogInOut, host, port);
}

void WINAPI stat_unionid(unsigned int unionId) {
  DebugTrace(L"qnstat stat_unionid(%u)\r\n", unionId);
  session().SetUnionId(unionId);
}

void WINAPI stat_appid(unsigned int appId) {
  DebugTrace(L"qnstat stat_appid(%u)\r\n", appId);
  session().SetAppId(appId);
}

void WINAPI stat_level(unsigned int level) {
  DebugTrace(L"qnstat stat_level(%u)\r\n", level);
  session().SetLevel(level);
}

void WINAPI stat_version(const char* version) {
  DebugTrace(L"qnstat stat_version(%hs)\r\n", text_or_null(version));
  session().SetVersionText(version);
}

void WINAPI stat_version_ex(unsigned int major, unsigned int minor, unsigned int build, unsigned int revision) {
  DebugTrace(L"qnstat stat_version_ex(%u,%u,%u,%u)\r\n", major, minor, build, revision);
  session().SetVersion(major, minor, build, revision);
}

void WINAPI stat_online() {
  const bool sent = session().Online();
  DebugTrace(L"qnstat stat_online() sent=%d\r\n", sent ? 1 : 0);
}

void WINAPI stat_offline() {
  const bool sent = session().Offline();
  DebugTrace(L"qnstat stat_offline() sent=%d\r\n", sent ? 1 : 0);
}

void WINAPI stat_action(unsigned int actionId) {
  DebugTrace(L"qnstat stat_action(%u)\r\n", actionId);
  session().AddActions(&actionId, 1);
}

void WINAPI stat_mutilaction(const unsigned int* actionIds, unsigned int count, unsigned char flag) {
  std::wstring ids;
  // Ids are joined with ";" for the trace. A null array gives an empty list, and AddActions then
  // records nothing.
  for (unsigned int i = 0; actionIds && i < count; ++i) ids += (i ? L";" : L"") + std::to_wstring(actionIds[i]);
  // flag appears only in the trace and has no other effect.
  DebugTrace(L"qnstat stat_mutilaction([%s],%u,%u)\r\n", ids.c_str(), count, (unsigned)flag);
  session().AddActions(actionIds, count);
}

int WINAPI stat_install(unsigned int kind) {
  // Kinds 1 to 3 are accepted; anything else leaves the previous kind in place and returns 0.
  const int accepted = session().SetInstallKind(kind) ? 1 : 0;
  DebugTrace(L"qnstat stat_install(%u) -> %d\r\n", kind, accepted);
  return accepted;
}

void WINAPI stat_close(unsigned int code) {
  DebugTrace(L"qnstat stat_close(%u)\r\n", code);
  session().Close(code);
}

int WINAPI stat_app_install(unsigned int kind) {
  // The install report is sent only if the kind is valid; otherwise the && stops before AppInstall
  // is called.
  const int sent = session().SetInstallKind(kind) && session().AppInstall() ? 1 : 0;
  DebugTrace(L"qnstat stat_app_install(%u) -> %d\r\n", kind, sent);
  return sent;
}

int WINAPI stat_http_post(const char* url, const char* body, unsigned int length, unsigned int flag) {
  int curlCode = 0;
  long status = 0;
  // curlCode stays -1 when url is null or empty, because no transfer is tried.
  const bool ok = session().HttpPost(url, body, length, flag != 0, &curlCode, &status);
  DebugTrace(L"qnstat stat_http_post(%hs,%u,%u) -> %d (curl %d, http %ld)\r\n", text_or_null(url), length, flag,
             ok ? 1 : 0, curlCode, status);
  // 1 only when curl reports success and the HTTP status is in 200..299.
  return ok ? 1 : 0;
}

}  // extern "C"
