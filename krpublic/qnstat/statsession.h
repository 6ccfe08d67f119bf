// statsession.h - what the statistics library keeps between calls and the reports it sends.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "statjson.h"
#include "udpcompanion.h"

struct StatEndpoint {
  std::string host;
  unsigned int port = 0;
  bool IsSet() const { return !host.empty() && port != 0; }
};

enum class StatEndpointKind { Dispatch, Online, Install, LogInOut };

class StatSession {
 public:
  static StatSession& Instance();

  bool Init();
  void SetEndpoint(StatEndpointKind kind, const char* host, unsigned int port);
  void SetUnionId(unsigned int unionId);
  void SetAppId(unsigned int appId);
  void SetLevel(unsigned int level);
  void SetVersion(unsigned int major, unsigned int minor, unsigned int build, unsigned int revision);
  void SetVersionText(const char* text);
  void AddActions(const unsigned int* ids, unsigned int count);
  // False for a kind other than 1, 2 or 3 (then nothing is recorded).
  bool SetInstallKind(unsigned int kind);

  bool Online();
  bool Offline();
  void Close(unsigned int code);
  bool AppInstall();
  // The libcurl result and HTTP status are returned for the caller's trace.
  bool HttpPost(const char* url, const char* body, unsigned int length, bool copyToInstall, int* curlCode,
                long* status);

 private:
  StatSession() = default;
  // The identifiers every report carries; the caller holds mutex_.
  StatJson Report(const char* event) const;
  StatEndpoint SessionEndpoint() const;
  bool SendDatagram(const StatEndpoint& to, const std::string& json);

  std::mutex mutex_;
  unsigned int unionId_ = 0;
  unsigned int appId_ = 0;
  unsigned int level_ = 0;
  unsigned int version_[4] = {0, 0, 0, 0};
  unsigned int installKind_ = 0;
  StatEndpoint dispatch_, online_, install_, logInOut_;
  std::vector<unsigned int> actions_;
  bool curlStarted_ = false;
  UdpCompanion udp_;
};
