// reportserver.h - a local HTTP report server (and UDP sink) on 127.0.0.1 for end-to-end tests.
#pragma once
#include <winsock2.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ReportRequest {
  std::string method, path, headers, body;
};

// Listens on 127.0.0.1 at a port the system chooses; the UDP sink takes the same number.
// Every request gets "200 OK" with a small JSON body.
class ReportServer {
 public:
  ReportServer();
  ~ReportServer();
  ReportServer(const ReportServer&) = delete;
  ReportServer& operator=(const ReportServer&) = delete;

  bool ok() const { return port_ != 0; }
  unsigned short port() const { return port_; }
  std::vector<ReportRequest> Requests();
  std::vector<std::string> Datagrams();
  // Waits until a request for the path has arrived; returns it (empty method on time-out).
  ReportRequest WaitFor(const std::string& path, unsigned timeoutMs);
  void Clear();

 private:
  void AcceptLoop();
  void UdpLoop();
  void Serve(SOCKET client);

  SOCKET listener_ = INVALID_SOCKET;
  SOCKET udp_ = INVALID_SOCKET;
  unsigned short port_ = 0;
  std::thread acceptThread_, udpThread_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<ReportRequest> requests_;
  std::vector<std::string> datagrams_;
};
