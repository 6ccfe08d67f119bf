// udpcompanion.h - the statistics library's use of "udp_qn.dll" from its own folder.
#pragma once
#include <windows.h>

#include <mutex>
#include <string>

#include "udp_qn.h"
#include "velhandle.h"

class UdpCompanion {
 public:
  // Loads the companion on first use; false when it is missing or the datagram was not sent.
  bool Send(const std::string& host, unsigned int port, const std::string& data);
  // Frees the companion (the next Send loads it again).
  void Release();

 private:
  std::mutex mutex_;
  UniqueLibrary module_;
  decltype(&udp_qn_send) send_ = nullptr;
};
