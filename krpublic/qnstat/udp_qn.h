// udp_qn.h - the export of "udp_qn.dll", the statistics library's UDP transport.
#pragma once
#include <windows.h>

extern "C" {
// Sends data (length bytes) as one UDP datagram to host:port over IPv4; 1 when it was sent.
int WINAPI udp_qn_send(const char* host, unsigned int port, const char* data, unsigned int length);
}
