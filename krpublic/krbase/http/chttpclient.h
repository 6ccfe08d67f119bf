// chttpclient.h - one synchronous JSON POST over libcurl, with a fallback resolver retry.
#pragma once
#include <string>

class CHttpClient {
 public:
  CHttpClient(bool debug = false, bool useFallbackResolvers = false, int connectTimeoutSec = 13,
              int totalTimeoutSec = 15);

  // libcurl result of the transfer (0 = success), 2 when no handle could be made.
  // An HTTP error status is not a failure here: see LastStatus.
  int Post(const std::string& url, const std::string& body, std::string* response);
  // HTTP status of the last response (0 when none arrived).
  long LastStatus() const { return lastStatus_; }

 private:
  bool debug_;
  bool useFallback_;
  int connectTimeout_;
  int totalTimeout_;
  long lastStatus_ = 0;
};
