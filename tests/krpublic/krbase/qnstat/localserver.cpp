// localserver.cpp - loopback servers for the statistics library tests (never leave 127.0.0.1).
#include "localserver.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>

namespace {

// Starts Winsock 2.2 when constructed; it is only used as a function-local static, so this happens
// once per process.
struct WinsockUser {
  WinsockUser() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
};

// Port 0 lets the system pick a free port. getsockname then reads the chosen one back, and *port
// receives it in host order.
SOCKET bound_socket(int type, unsigned short* port) {
  static WinsockUser winsock;
  SOCKET s = socket(AF_INET, type, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int size = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  *port = ntohs(address.sin_port);
  return s;
}

bool readable(SOCKET s, int timeoutMs) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  // Milliseconds split into seconds and microseconds: 5000 gives {5, 0}, 50 gives {0, 50000}.
  timeval tv = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  // Winsock ignores the first argument. A result of 1 means the only socket in the set is ready.
  return select(0, &set, nullptr, nullptr, &tv) == 1;
}

size_t content_length(const std::string& head) {
  std::string lower = head;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return (char)std::tolower(c); });
  // Lower-casing lets the header name match in any case, and the leading CRLF keeps the match off
  // the request line. 17 is the length of "\r\ncontent-length:", so stoul parses from just after
  // the colon; it skips spaces and stops at the CR.
  const size_t at = lower.find("\r\ncontent-length:");
  return at == std::string::npos ? 0 : std::stoul(lower.substr(at + 17));
}

}  // namespace

LocalHttpServer::LocalHttpServer(int status) : status_(status) {
  listener_ = bound_socket(SOCK_STREAM, &port_);
  listen(listener_, 8);
  thread_ = std::thread(&LocalHttpServer::Serve, this);
}

LocalHttpServer::~LocalHttpServer() {
  stop_ = true;
  // The thread is joined before the listener closes, because Serve keeps polling it until it sees
  // stop_.
  thread_.join();
  closesocket(listener_);
}

std::string LocalHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Returns a copy under the lock, because Answer appends from the server thread.
std::vector<HttpRequest> LocalHttpServer::Requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void LocalHttpServer::Serve() {
  while (!stop_) {
    // Polling every 50 ms lets the destructor's stop_ be noticed within that time.
    if (!readable(listener_, 50)) continue;
    SOCKET client = accept(listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) continue;
    Answer(client);
    closesocket(client);
  }
}

void LocalHttpServer::Answer(SOCKET client) {
  std::string data;
  char buffer[4096];
  size_t headEnd = std::string::npos;
  bool continued = false;
  for (;;) {
    // Done once the head, the blank line and Content-Length bytes have arrived: with headEnd 100
    // and length 10, that is at 114 bytes.
    if (headEnd != std::string::npos && data.size() >= headEnd + 4 + content_length(data.substr(0, headEnd + 2))) break;
    // A client silent for 5 seconds is dropped without being recorded.
    if (!readable(client, 5000)) return;
    const int n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    data.append(buffer, n);
    headEnd = data.find("\r\n\r\n");
    // The "100-continue" expectation is answered once, found by substring anywhere in the head, so
    // the client sends its body at once.
    if (headEnd != std::string::npos && !continued && data.find("100-continue") < headEnd) {
      continued = true;
      send(client, "HTTP/1.1 100 Continue\r\n\r\n", 25, 0);
    }
  }
  // The body is everything after the blank line, even bytes beyond Content-Length.
  HttpRequest request{data.substr(0, headEnd), data.substr(headEnd + 4)};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
  }
  // Every request gets the constructor's status with a two-byte JSON body.
  const std::string answer = "HTTP/1.1 " + std::to_string(status_) +
                             " Test\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                             "Connection: close\r\n\r\n{}";
  send(client, answer.data(), (int)answer.size(), 0);
  // Half-closing gives the client end-of-stream before Serve closes the socket.
  shutdown(client, SD_SEND);
}

LocalUdpReceiver::LocalUdpReceiver() { socket_ = bound_socket(SOCK_DGRAM, &port_); }

LocalUdpReceiver::~LocalUdpReceiver() { closesocket(socket_); }

bool LocalUdpReceiver::Receive(std::string* data, int timeoutMs) {
  if (!readable(socket_, timeoutMs)) return false;
  char buffer[65536];
  const int n = recv(socket_, buffer, sizeof buffer, 0);
  // A zero-length datagram still returns true, with an empty string.
  if (n < 0) return false;
  data->assign(buffer, n);
  return true;
}

unsigned short UnusedLoopbackPort() {
  unsigned short port = 0;
  // The port was free when bound; once it is closed, nothing listens on it.
  closesocket(bound_socket(SOCK_STREAM, &port));
  return port;
}
