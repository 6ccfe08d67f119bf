// localdnsresponder.h - a UDP DNS responder on 127.0.0.1 that answers every question one fixed way.
#pragma once
#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback.h"
#include "velhandle.h"

class LocalDnsResponder {
 public:
  enum class Answer { NameError, Loopback };  // NXDOMAIN, or 127.0.0.1 for A questions
  explicit LocalDnsResponder(Answer answer);
  ~LocalDnsResponder();
  LocalDnsResponder(const LocalDnsResponder&) = delete;
  LocalDnsResponder& operator=(const LocalDnsResponder&) = delete;

  // "127.0.0.1:PORT", the CURLOPT_DNS_SERVERS form.
  std::string Address() const;
  std::vector<std::string> Questions() const;  // names asked, in order

 private:
  void Serve();
  std::string Reply(const std::string& query);

  WinsockUser winsock_;
  Answer answer_;
  uintptr_t socket_;
  unsigned short port_ = 0;
  UniqueHandle stop_;  // set when the server thread is to end
  mutable std::mutex mutex_;
  std::vector<std::string> questions_;
  std::thread thread_;
};
