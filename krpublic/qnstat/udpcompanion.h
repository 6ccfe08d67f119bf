// udpcompanion.h - the statistics library's UDP transport: "udp_qn.dll" from the library's own
// folder, or the linked udp_qn_send where the library is built into a program.
#pragma once
#include <windows.h>

#include <mutex>
#include <string>

#include "udp_qn.h"
#include "velhandle.h"

class UdpCompanion {
 public:
  // Binds the transport on first use; false when it is missing or the datagram was not sent.
  bool Send(const std::string& host, unsigned int port, const std::string& data);
  // Frees the companion (the next Send binds it again).
  void Release();

 private:
  using SendFn = decltype(&udp_qn_send);
  SendFn Bind();

  std::mutex mutex_;
  UniqueLibrary module_;
  SendFn send_ = nullptr;
};
