// localserver.h - a loopback HTTP server and UDP receiver for tests of the statistics library.
#pragma once
#include <winsock2.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct HttpRequest {
  std::string head;  // request line and headers
  std::string body;
};

// Serves every request on 127.0.0.1 (a free port) with the given status on its own thread.
class LocalHttpServer {
 public:
  explicit LocalHttpServer(int status);
  ~LocalHttpServer();
  std::string Url(const std::string& path) const;
  std::vector<HttpRequest> Requests();

 private:
  void Serve();
  void Answer(SOCKET client);

  int status_;
  SOCKET listener_ = INVALID_SOCKET;
  unsigned short port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<HttpRequest> requests_;
  std::thread thread_;
};

// A UDP socket on 127.0.0.1 (a free port).
class LocalUdpReceiver {
 public:
  LocalUdpReceiver();
  ~LocalUdpReceiver();
  unsigned short Port() const { return port_; }
  // One datagram, or false when none arrives in time.
  bool Receive(std::string* data, int timeoutMs);

 private:
  SOCKET socket_ = INVALID_SOCKET;
  unsigned short port_ = 0;
};

// A loopback port nothing listens on.
unsigned short UnusedLoopbackPort();
