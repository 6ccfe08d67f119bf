// reportserver.cpp - a minimal HTTP/1.1 server and UDP sink on the loopback address.
#include "reportserver.h"

#include <ws2tcpip.h>

#include <chrono>
#include <cstdlib>

// Runs a loopback HTTP server and a UDP sink that share one port number, for tests to inspect what
// a product sends. The constructor binds a TCP listener to a port the system chooses and binds UDP
// to the same number. It then starts one thread that serves connections one at a time and one that
// collects datagrams. Serve records each parsed request under the shared mutex and signals the
// condition variable that WaitFor sleeps on. The destructor closes both sockets first, so the
// blocked accept and recvfrom fail, their loops return and the threads can be joined.
static sockaddr_in loopback(unsigned short port) {
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

static bool bind_to(SOCKET s, unsigned short port) {
  sockaddr_in a = loopback(port);
  return bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

ReportServer::ReportServer() {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return;
  // A TCP port whose UDP twin is free too, so one number serves both.
  for (int attempt = 0; attempt < 20 && port_ == 0; ++attempt) {
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    udp_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in a = {};
    int len = sizeof a;
    // Port 0 lets the system pick a TCP port, and getsockname reads it back. If that number is
    // taken for UDP, both sockets are closed and a new pair is tried, up to 20 times.
    if (bind_to(listener_, 0) && getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) == 0 &&
        bind_to(udp_, ntohs(a.sin_port)) && listen(listener_, 16) == 0) {
      port_ = ntohs(a.sin_port);
      break;
    }
    closesocket(listener_);
    closesocket(udp_);
    listener_ = udp_ = INVALID_SOCKET;
  }
  // When every attempt fails, port_ stays 0, ok() reports false and no thread starts.
  if (port_ == 0) return;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  udpThread_ = std::thread([this] { UdpLoop(); });
}

ReportServer::~ReportServer() {
  if (listener_ != INVALID_SOCKET) closesocket(listener_);
  if (udp_ != INVALID_SOCKET) closesocket(udp_);
  if (acceptThread_.joinable()) acceptThread_.join();
  if (udpThread_.joinable()) udpThread_.join();
  WSACleanup();
}

void ReportServer::AcceptLoop() {
  for (;;) {
    SOCKET client = accept(listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) return;
    Serve(client);
    closesocket(client);
  }
}

void ReportServer::UdpLoop() {
  char buffer[65536];
  for (;;) {
    // 65536 bytes is enough for any UDP datagram, so none is cut short.
    int n = recvfrom(udp_, buffer, sizeof buffer, 0, nullptr, nullptr);
    if (n < 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    datagrams_.emplace_back(buffer, n);
  }
}

static bool read_until(SOCKET s, std::string& data, size_t wanted) {
  char buffer[4096];
  while (data.size() < wanted) {
    int n = recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    data.append(buffer, n);
  }
  return true;
}

static size_t content_length(const std::string& headers) {
  std::string lower = headers;
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  size_t at = lower.find("\r\ncontent-length:");
  // 17 is the length of "\r\ncontent-length:", and strtoul skips the spaces after it. A request
  // with no such header gets an empty body.
  return at == std::string::npos ? 0 : std::strtoul(lower.c_str() + at + 17, nullptr, 10);
}

void ReportServer::Serve(SOCKET client) {
  DWORD timeout = 10000;
  setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
  std::string data;
  char buffer[4096];
  size_t end;
  // Bytes read past the blank line stay in data and count toward the body below.
  while ((end = data.find("\r\n\r\n")) == std::string::npos) {
    int n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    data.append(buffer, n);
  }
  ReportRequest r;
  // For "GET /a HTTP/1.1\r\nHost: x\r\n\r\n", end is 24, headers keep 26 characters including the
  // last CRLF, and the body starts at 28.
  r.headers = data.substr(0, end + 2);
  const size_t length = content_length(r.headers);
  if (!read_until(client, data, end + 4 + length)) return;
  r.body = data.substr(end + 4, length);
  const size_t sp1 = r.headers.find(' '), sp2 = r.headers.find(' ', sp1 + 1);
  r.method = r.headers.substr(0, sp1);
  r.path = r.headers.substr(sp1 + 1, sp2 - sp1 - 1);
  static const char reply[] =
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\nConnection: close\r\n\r\n"
      "{\"code\":0}\n";
  // The minus one drops the string's terminator, leaving exactly the 11 body bytes that
  // Content-Length announces.
  send(client, reply, sizeof reply - 1, 0);
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back(std::move(r));
  arrived_.notify_all();
}

std::vector<ReportRequest> ReportServer::Requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<std::string> ReportServer::Datagrams() {
  std::lock_guard<std::mutex> lock(mutex_);
  return datagrams_;
}

ReportRequest ReportServer::WaitFor(const std::string& path, unsigned timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  ReportRequest found;
  // The predicate runs before any wait, so a request that arrived earlier matches at once. The
  // earliest match wins, and on time-out found stays default-constructed.
  arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    for (const ReportRequest& r : requests_)
      if (r.path == path) {
        found = r;
        return true;
      }
    return false;
  });
  return found;
}

void ReportServer::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
  datagrams_.clear();
}
