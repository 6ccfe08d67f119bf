// chttpclient.h - one synchronous JSON POST over libcurl, with a fallback resolver retry.
#pragma once
#include <string>
#include <vector>

class CHttpClient {
 public:
  CHttpClient(bool debug = false, bool useFallbackResolvers = false, int connectTimeoutSec = 13,
              int totalTimeoutSec = 15);

  // libcurl result of the transfer (0 = success), 2 when no handle could be made.
  // An HTTP error status is not a failure here: see LastStatus.
  int Post(const std::string& url, const std::string& body, std::string* response);
  // HTTP status of the last response (0 when none arrived).
  long LastStatus() const { return lastStatus_; }
  // Transfers the last Post made: 2 when a resolve failure was retried through the fallback list.
  int LastAttempts() const { return lastAttempts_; }

  // Resolvers of the first attempt, "host[:port]" joined by commas; empty: the system's.
  void SetResolvers(const std::string& servers) { resolvers_ = servers; }
  // Resolvers after a resolve failure; the build's VEL_FALLBACK_DNS by default.
  void SetFallbackResolvers(const std::string& servers) { fallbackResolvers_ = servers; }
  // PEM file of the certificates to trust instead of the system store (UTF-8 path).
  void SetCaFile(const std::string& path) { caFile_ = path; }
  // Fixed addresses for host names, "host:port:address" (no lookup at all for these).
  void AddHostAddress(const std::string& entry) { hostAddresses_.push_back(entry); }

  // The built-in fallback list.
  static const char* DefaultFallbackResolvers();

 private:
  // One transfer on a prepared libcurl handle; counts the attempt and keeps the status.
  int Perform(void* curlHandle);

  bool debug_;
  bool useFallback_;
  int connectTimeout_;
  int totalTimeout_;
  long lastStatus_ = 0;
  int lastAttempts_ = 0;
  std::string resolvers_;
  std::string fallbackResolvers_;
  std::string caFile_;
  std::vector<std::string> hostAddresses_;  // CURLOPT_RESOLVE entries
};
