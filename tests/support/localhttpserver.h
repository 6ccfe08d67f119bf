// localhttpserver.h - a small HTTP/1.1 server on 127.0.0.1 for client tests, one connection at a time.
#pragma once
#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "loopback.h"
#include "velhandle.h"

struct HttpRequestSeen {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
  std::string body;
  std::string Header(const std::string& name) const;  // first value, "" when absent
};

struct HttpReply {
  int status = 200;
  std::string body = "{\"ok\":true}";
  DWORD delayMs = 0;  // wait this long before answering (cut short when the server stops)
};

class LocalHttpServer {
 public:
  explicit LocalHttpServer(HttpReply reply = {});
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  unsigned short Port() const { return port_; }
  std::string Url(const std::string& path = "/") const;  // "http://127.0.0.1:PORT" + path
  std::vector<HttpRequestSeen> Requests() const;
  int Connections() const;

  // A loopback port where nothing listens (bound, then closed).
  static unsigned short ClosedPort();

 private:
  void Serve();
  void Handle(uintptr_t socket);

  WinsockUser winsock_;
  HttpReply reply_;
  uintptr_t listener_;
  unsigned short port_ = 0;
  UniqueHandle stop_;  // set when the server thread is to end
  mutable std::mutex mutex_;
  std::vector<HttpRequestSeen> requests_;
  int connections_ = 0;
  std::thread thread_;
};
