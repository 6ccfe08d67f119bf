// qnstat.h - the exports of the statistics library "qnstat.dll" (stdcall, one 32-bit word per argument).
#pragma once
#include <windows.h>

extern "C" {
// Makes the library ready (HTTP transport); true when it is.
bool WINAPI stat_init();
// Accepted for compatibility; reports never go through a proxy.
void WINAPI stat_proxy(const char* host, unsigned int port);
// UDP endpoints, 8-bit host text and port. Dispatch: goodbye and action reports unless a
// log-in/out endpoint is set; online: online reports (dispatch when unset); install: a copy
// of every HTTP report whose flag is set. The action endpoint is accepted but unused.
void WINAPI stat_dispatch_addr(const char* host, unsigned int port);
void WINAPI stat_online_addr(const char* host, unsigned int port);
void WINAPI stat_action_addr(const char* host, unsigned int port);
void WINAPI stat_install_addr(const char* host, unsigned int port);
void WINAPI stat_loginout_addr(const char* host, unsigned int port);
// Identifiers carried by every report.
void WINAPI stat_unionid(unsigned int unionId);
void WINAPI stat_appid(unsigned int appId);
void WINAPI stat_level(unsigned int level);
// Version as text ("1.0.0.6": up to four digit runs) or as four parts.
void WINAPI stat_version(const char* version);
void WINAPI stat_version_ex(unsigned int major, unsigned int minor, unsigned int build, unsigned int revision);
// Sends an "online" report now.
void WINAPI stat_online();
// Sends an "offline" report carrying the recorded actions, which are then forgotten.
void WINAPI stat_offline();
// Records actions for the next offline or close report.
void WINAPI stat_action(unsigned int actionId);
void WINAPI stat_mutilaction(const unsigned int* actionIds, unsigned int count, unsigned char flag);
// Records the install kind (1 new, 2 uninstall, 3 over an existing installation); 1 when valid.
int WINAPI stat_install(unsigned int kind);
// Sends actions still recorded (a "close" report with the code), then forgets all settings.
void WINAPI stat_close(unsigned int code);
// Records the install kind and sends an "install" report to the install endpoint; 1 when sent.
int WINAPI stat_app_install(unsigned int kind);
// POSTs the report as JSON to url, with body (length bytes, up to a zero byte) as its "body"
// text when given; a non-zero flag also sends it to the install endpoint. 1 only on HTTP 2xx.
int WINAPI stat_http_post(const char* url, const char* body, unsigned int length, unsigned int flag);
}
