// loopback.cpp - loopback sockets for test servers.
#include <winsock2.h>

#include "loopback.h"

WinsockUser::WinsockUser() {
  WSADATA wsa;
  // Requests Winsock 2.2; each instance pairs one WSAStartup with the WSACleanup in its
  // destructor.
  WSAStartup(MAKEWORD(2, 2), &wsa);
}

WinsockUser::~WinsockUser() { WSACleanup(); }

// The zeroed address leaves port 0, so the system picks a free port; getsockname reads back which
// one.
uintptr_t BindLoopback(int type, unsigned short* port) {
  SOCKET s = socket(AF_INET, type, type == SOCK_DGRAM ? IPPROTO_UDP : IPPROTO_TCP);
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  bind(s, (sockaddr*)&addr, sizeof addr);
  getsockname(s, (sockaddr*)&addr, &len);
  *port = ntohs(addr.sin_port);
  return s;
}

bool SocketReadable(uintptr_t socket) {
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET((SOCKET)socket, &ready);
  // 50 ms wait; Winsock ignores the first select argument.
  timeval tick = {0, 50000};
  return select(0, &ready, nullptr, nullptr, &tick) > 0;
}
