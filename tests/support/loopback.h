// loopback.h - sockets on 127.0.0.1 for the tests' own small servers.
#pragma once
#include <windows.h>

#include <cstdint>

// Keeps Winsock started while it lives.
class WinsockUser {
 public:
  WinsockUser();
  ~WinsockUser();
  WinsockUser(const WinsockUser&) = delete;
  WinsockUser& operator=(const WinsockUser&) = delete;
};

// A socket of type (SOCK_STREAM, SOCK_DGRAM) bound to 127.0.0.1 on a free port (Winsock started).
uintptr_t BindLoopback(int type, unsigned short* port);
// Waits a moment for data (or a connection) on the socket; false when none came.
bool SocketReadable(uintptr_t socket);
