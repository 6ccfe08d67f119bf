// udp_qn.cpp - "udp_qn.dll": one UDP datagram per call, for the statistics library.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

#include "udp_qn.h"

namespace {

// Winsock for the length of one call, so the library keeps no state between calls.
class WinsockScope {
 public:
  WinsockScope() {
    WSADATA data;
    ok_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~WinsockScope() {
    if (ok_) WSACleanup();
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

int send_to_first_address(const addrinfo* address, const char* data, unsigned int length) {
  SOCKET s = socket(address->ai_family, address->ai_socktype, address->ai_protocol);
  if (s == INVALID_SOCKET) return 0;
  const int sent = sendto(s, data, (int)length, 0, address->ai_addr, (int)address->ai_addrlen);
  closesocket(s);
  return sent == (int)length ? 1 : 0;
}

}  // namespace

extern "C" int WINAPI udp_qn_send(const char* host, unsigned int port, const char* data, unsigned int length) {
  if (!host || !*host || port == 0 || port > 65535 || (!data && length)) return 0;
  WinsockScope winsock;
  if (!winsock.ok()) return 0;
  addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, std::to_string(port).c_str(), &hints, &found) != 0 || !found) return 0;
  const int result = send_to_first_address(found, data ? data : "", length);
  freeaddrinfo(found);
  return result;
}
