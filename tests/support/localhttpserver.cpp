// localhttpserver.cpp - the test HTTP server: records each request, answers with a fixed reply.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "localhttpserver.h"

namespace {

// Loops because send may take only part of the buffer; returns false on the first error or
// zero-byte send, leaving the rest unsent.
bool send_all(SOCKET s, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const int n = send(s, data.data() + sent, (int)(data.size() - sent), 0);
    if (n <= 0) return false;
    sent += n;
  }
  return true;
}

// Case-insensitive match used for header names and for the Expect value; unequal lengths fail
// before any bytes are compared.
bool equal_nocase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && _strnicmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Splits the request line at its first and last space, e.g. "GET /a b HTTP/1.1" gives method "GET"
// and target "/a b". Each later line with a colon becomes a header whose value loses its leading
// spaces; lines without a colon are skipped.
HttpRequestSeen parse_head(const std::string& head) {
  HttpRequestSeen r;
  size_t pos = head.find("\r\n");
  const std::string line = head.substr(0, pos);
  const size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
  r.method = line.substr(0, sp1);
  if (sp1 != std::string::npos && sp2 > sp1) r.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  // Continues only while text follows the last CRLF found, so a trailing CRLF adds no empty
  // header.
  while (pos != std::string::npos && pos + 2 < head.size()) {
    const size_t start = pos + 2;
    pos = head.find("\r\n", start);
    const std::string h = head.substr(start, pos == std::string::npos ? std::string::npos : pos - start);
    const size_t colon = h.find(':');
    if (colon == std::string::npos) continue;
    size_t v = colon + 1;
    while (v < h.size() && h[v] == ' ') ++v;
    r.headers.emplace_back(h.substr(0, colon), h.substr(v));
  }
  return r;
}

// Reason phrase for the status line; any code not listed gets the generic "Status".
const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

// Linear search in arrival order, so a repeated header yields its earliest value.
std::string HttpRequestSeen::Header(const std::string& name) const {
  for (const auto& h : headers)
    if (equal_nocase(h.first, name)) return h.second;
  return {};
}

// The stop event is manual-reset, so once set it stays signalled for both the serve loop and any
// reply delay; the thread starts last, after the listener and port are ready.
LocalHttpServer::LocalHttpServer(HttpReply reply)
    : reply_(std::move(reply)), stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  listener_ = BindLoopback(SOCK_STREAM, &port_);
  listen((SOCKET)listener_, 8);
  thread_ = std::thread([this] { Serve(); });
}

// Setting the event ends Serve within one 50 ms select tick, or cuts a reply delay short; the
// listener is closed only after the join, so the thread never uses a closed socket.
LocalHttpServer::~LocalHttpServer() {
  SetEvent(stop_.get());
  thread_.join();
  closesocket((SOCKET)listener_);
}

std::string LocalHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<HttpRequestSeen> LocalHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

int LocalHttpServer::Connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

// Binds a free loopback port and closes it at once, so a connect to the returned port is refused
// unless something else takes it meanwhile.
unsigned short LocalHttpServer::ClosedPort() {
  const WinsockUser winsock;
  unsigned short port = 0;
  closesocket((SOCKET)BindLoopback(SOCK_STREAM, &port));
  return port;
}

void LocalHttpServer::Serve() {
  // Polls the event without waiting; SocketReadable blocks up to 50 ms, which bounds shutdown.
  // Clients are served one at a time, and others wait in the backlog of 8.
  while (WaitForSingleObject(stop_.get(), 0) == WAIT_TIMEOUT) {
    if (!SocketReadable(listener_)) continue;
    SOCKET s = accept((SOCKET)listener_, nullptr, nullptr);
    if (s == INVALID_SOCKET) continue;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Counted before Handle, so a connection that sends nothing still counts.
      ++connections_;
    }
    Handle(s);
    closesocket(s);
  }
}

void LocalHttpServer::Handle(uintptr_t socket) {
  const SOCKET s = (SOCKET)socket;
  const DWORD timeoutMs = 10000;  // a silent client cannot hang the test
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char*)&timeoutMs, sizeof timeoutMs);
  std::string data;
  char buffer[4096];
  size_t headEnd = std::string::npos;
  // Reads until the blank line that ends the head; a client that closes or stays silent past the
  // timeout is neither recorded nor answered.
  while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
    const int n = recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    data.append(buffer, n);
  }
  HttpRequestSeen request = parse_head(data.substr(0, headEnd));
  // The interim reply lets a client that waits on Expect send its body.
  if (equal_nocase(request.Header("Expect"), "100-continue")) send_all(s, "HTTP/1.1 100 Continue\r\n\r\n");
  // A missing or non-numeric Content-Length gives 0, so no more body is awaited, yet bytes already
  // read past the head are kept as the body.
  const size_t length = strtoul(request.Header("Content-Length").c_str(), nullptr, 10);
  // 4 is the length of the "\r\n\r\n" separator.
  data.erase(0, headEnd + 4);
  while (data.size() < length) {
    const int n = recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    data.append(buffer, n);
  }
  request.body = data;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
  }
  // A stop during the delay drops the reply; the request has already been recorded.
  if (reply_.delayMs && WaitForSingleObject(stop_.get(), reply_.delayMs) == WAIT_OBJECT_0) return;
  // Connection: close matches Serve closing the socket after each request.
  send_all(s, "HTTP/1.1 " + std::to_string(reply_.status) + " " + reason(reply_.status) +
                "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(reply_.body.size()) +
                "\r\nConnection: close\r\n\r\n" + reply_.body);
}
