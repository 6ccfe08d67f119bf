// statsession.cpp - the statistics library's state, its JSON reports and their transports.
// curl first: it brings winsock2.h, which must come before windows.h.
#include <curl/curl.h>

#include "statsession.h"

#include <cctype>
#include <cstring>

#include "chttpclient.h"

StatSession& StatSession::Instance() {
  static StatSession session;
  return session;
}

bool StatSession::Init() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Calling this again after a success does nothing; after a failure it tries curl_global_init
  // again.
  if (!curlStarted_) curlStarted_ = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return curlStarted_;
}

void StatSession::SetEndpoint(StatEndpointKind kind, const char* host, unsigned int port) {
  std::lock_guard<std::mutex> lock(mutex_);
  StatEndpoint* target = kind == StatEndpointKind::Dispatch  ? &dispatch_
                         : kind == StatEndpointKind::Online  ? &online_
                         : kind == StatEndpointKind::Install ? &install_
                                                             : &logInOut_;
  target->host = host ? host : "";
  // A port above 65535 is stored as 0.
  target->port = port <= 65535 ? port : 0;
}

void StatSession::SetUnionId(unsigned int unionId) {
  std::lock_guard<std::mutex> lock(mutex_);
  unionId_ = unionId;
}

void StatSession::SetAppId(unsigned int appId) {
  std::lock_guard<std::mutex> lock(mutex_);
  appId_ = appId;
}

void StatSession::SetLevel(unsigned int level) {
  std::lock_guard<std::mutex> lock(mutex_);
  level_ = level;
}

void StatSession::SetVersion(unsigned int major, unsigned int minor, unsigned int build, unsigned int revision) {
  std::lock_guard<std::mutex> lock(mutex_);
  version_[0] = major;
  version_[1] = minor;
  version_[2] = build;
  version_[3] = revision;
}

void StatSession::SetVersionText(const char* text) {
  unsigned int parts[4] = {0, 0, 0, 0};
  size_t n = 0;
  for (const char* p = text ? text : ""; *p && n < 4;) {
    if (!std::isdigit((unsigned char)*p)) {
      ++p;
      continue;
    }
    unsigned long value = 0;
    // Once a run reaches 100000000, further digits are ignored, so the value stays below 10^9 and
    // fits an unsigned int.
    for (; std::isdigit((unsigned char)*p); ++p) value = value < 100000000ul ? value * 10 + (*p - '0') : value;
    parts[n++] = (unsigned int)value;
  }
  // No lock is taken here; SetVersion takes mutex_ itself.
  SetVersion(parts[0], parts[1], parts[2], parts[3]);
}

void StatSession::AddActions(const unsigned int* ids, unsigned int count) {
  if (!ids) return;
  std::lock_guard<std::mutex> lock(mutex_);
  actions_.insert(actions_.end(), ids, ids + count);
}

bool StatSession::SetInstallKind(unsigned int kind) {
  if (kind < 1 || kind > 3) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  installKind_ = kind;
  return true;
}

StatJson StatSession::Report(const char* event) const {
  const std::string version = std::to_string(version_[0]) + "." + std::to_string(version_[1]) + "." +
                              std::to_string(version_[2]) + "." + std::to_string(version_[3]);
  StatJson json;
  json.String("event", event)
      .Number("app_id", appId_)
      .Number("union_id", unionId_)
      .Number("level", level_)
      .String("version", version)
      .Number("install_kind", installKind_);
  return json;
}

// Goodbye reports go to the log-in/out endpoint when one is set, and to dispatch otherwise.
StatEndpoint StatSession::SessionEndpoint() const { return logInOut_.IsSet() ? logInOut_ : dispatch_; }

bool StatSession::SendDatagram(const StatEndpoint& to, const std::string& json) {
  return to.IsSet() && udp_.Send(to.host, to.port, json);
}

bool StatSession::Online() {
  std::unique_lock<std::mutex> lock(mutex_);
  const StatEndpoint to = online_.IsSet() ? online_ : dispatch_;
  const std::string json = Report("online").Text();
  // The endpoint and text are copied under the lock; the datagram is sent after unlocking, so the
  // lock is not held during the send.
  lock.unlock();
  return SendDatagram(to, json);
}

bool StatSession::Offline() {
  std::unique_lock<std::mutex> lock(mutex_);
  const StatEndpoint to = SessionEndpoint();
  const std::string json = Report("offline").Numbers("actions", actions_).Text();
  // The actions are forgotten even if the send then fails.
  actions_.clear();
  lock.unlock();
  return SendDatagram(to, json);
}

void StatSession::Close(unsigned int code) {
  std::unique_lock<std::mutex> lock(mutex_);
  const StatEndpoint to = SessionEndpoint();
  std::string json;
  // The close report is built only when actions remain; otherwise nothing is sent.
  if (!actions_.empty()) json = Report("close").Number("close_code", code).Numbers("actions", actions_).Text();
  const bool curlStarted = curlStarted_;
  unionId_ = appId_ = level_ = installKind_ = 0;
  std::memset(version_, 0, sizeof version_);
  dispatch_ = online_ = install_ = logInOut_ = StatEndpoint();
  actions_.clear();
  curlStarted_ = false;
  lock.unlock();
  // The datagram goes out before Release unloads the library that sends it.
  if (!json.empty()) SendDatagram(to, json);
  udp_.Release();
  // Cleanup is done only when Init had started libcurl, using the value copied before the reset.
  if (curlStarted) curl_global_cleanup();
}

bool StatSession::AppInstall() {
  std::unique_lock<std::mutex> lock(mutex_);
  const StatEndpoint to = install_;
  const std::string json = Report("install").Text();
  lock.unlock();
  return SendDatagram(to, json);
}

bool StatSession::HttpPost(const char* url, const char* body, unsigned int length, bool copyToInstall,
                           int* curlCode, long* status) {
  *curlCode = -1;
  *status = 0;
  if (!url || !*url) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  StatJson report = Report("report");
  // Up to the first zero byte, so a wrong length cannot read past the caller's text.
  if (body && length) report.String("body", std::string_view(body, strnlen(body, length)));
  const std::string json = report.Text();
  const StatEndpoint to = install_;
  lock.unlock();
  // The copy to the install endpoint is sent before the POST, whatever the POST's outcome.
  if (copyToInstall) SendDatagram(to, json);
  // Default client: no debug, no fallback resolvers, 13 s to connect and 15 s in total.
  CHttpClient client;
  std::string response;
  *curlCode = client.Post(url, json, &response);
  *status = client.LastStatus();
  return *curlCode == 0 && *status >= 200 && *status < 300;
}
