// chttpclient.cpp - JSON POST on libcurl's easy interface; one retry through the fallback resolvers.
#include "chttpclient.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>

#include "debugtrace.h"
#include "krbaselog.h"

#ifndef VEL_FALLBACK_DNS
#define VEL_FALLBACK_DNS "127.0.0.1:53"
#endif

namespace {

struct CurlEasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct CurlListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// libcurl's global state is set up once per process and left for the process exit; the
// interactive start-up may add its own init/cleanup pair around it (libcurl counts them).
void EnsureGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK) DebugTrace(L"curl_global_init failed: %d", (int)rc);
  });
}

// Appends to the list; on failure the list built so far is kept and freed by its owner.
void Append(CurlList& list, const std::string& text) {
  if (curl_slist* grown = curl_slist_append(list.get(), text.c_str())) {
    list.release();
    list.reset(grown);
  }
}

CurlList JsonHeaders() {
  CurlList list;
  for (const char* h : {"Accept: application/json", "Content-Type: application/json", "charsets: utf-8"})
    Append(list, h);
  return list;
}

size_t WriteResponse(char* data, size_t size, size_t count, void* user) {
  auto* response = static_cast<std::string*>(user);
  if (!response) return 0;  // ends the transfer with a write error
  // No exception may travel through curl's C frames: out of memory is a write error too.
  try {
    response->append(data, size * count);
  } catch (const std::exception&) {
    return 0;
  }
  return size * count;
}

void ApplyResolvers(CURL* h, const std::string& servers) {
  const CURLcode rc = curl_easy_setopt(h, CURLOPT_DNS_SERVERS, servers.c_str());
  if (rc != CURLE_OK) DebugTrace(L"CURLOPT_DNS_SERVERS %hs refused: %d", servers.c_str(), (int)rc);
}

// Debug callback: one log line per event (only installed when the client is in debug mode).
int OnDebug(CURL*, curl_infotype kind, char* data, size_t size, void*) {
  const std::string_view text(data, size);
  try {
    switch (kind) {
      case CURLINFO_TEXT: LogInfo("[TEXT] {}", text); break;
      case CURLINFO_HEADER_IN: LogInfo("[HEADER_IN] {}", text); break;
      case CURLINFO_HEADER_OUT: LogInfo("[HEADER_OUT] {}", text); break;
      case CURLINFO_DATA_IN: LogInfo("[DATA_IN] {}", text); break;
      case CURLINFO_DATA_OUT: LogInfo("[DATA_OUT] {}", text); break;
      default: break;
    }
  } catch (const std::exception&) {
    // A lost log line, not an exception through curl's frames.
  }
  return 0;
}

}  // namespace

CHttpClient::CHttpClient(bool debug, bool useFallbackResolvers, int connectTimeoutSec, int totalTimeoutSec)
    : debug_(debug),
      useFallback_(useFallbackResolvers),
      connectTimeout_(connectTimeoutSec),
      totalTimeout_(totalTimeoutSec),
      fallbackResolvers_(VEL_FALLBACK_DNS) {}

const char* CHttpClient::DefaultFallbackResolvers() { return VEL_FALLBACK_DNS; }

int CHttpClient::Perform(void* h) {
  ++lastAttempts_;
  const CURLcode rc = curl_easy_perform(h);
  long status = 0;
  if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) lastStatus_ = status;
  return rc;
}

int CHttpClient::Post(const std::string& url, const std::string& body, std::string* response) {
  EnsureGlobalInit();
  lastStatus_ = 0;
  lastAttempts_ = 0;
  CurlEasy curl(curl_easy_init());
  if (!curl) return CURLE_FAILED_INIT;
  CURL* h = curl.get();
  const CurlList headers = JsonHeaders();
  CurlList fixedAddresses;
  for (const std::string& entry : hostAddresses_) Append(fixedAddresses, entry);

  if (debug_) {
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &OnDebug);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);  // without a debug function it would go to stderr
  }
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile_.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, caFile_.c_str());
  if (fixedAddresses) curl_easy_setopt(h, CURLOPT_RESOLVE, fixedAddresses.get());
  const std::string& firstResolvers = useFallback_ ? fallbackResolvers_ : resolvers_;
  if (!firstResolvers.empty()) ApplyResolvers(h, firstResolvers);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, 30L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, 7L);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());  // sent up to the first zero byte
  curl_easy_setopt(h, CURLOPT_READFUNCTION, nullptr);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteResponse);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, response);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, (long)connectTimeout_);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, (long)totalTimeout_);
  curl_easy_setopt(h, CURLOPT_IPRESOLVE, (long)CURL_IPRESOLVE_V4);

  int rc = Perform(h);
  while (rc == CURLE_COULDNT_RESOLVE_HOST && !useFallback_) {
    useFallback_ = true;  // kept for later requests on this client
    ApplyResolvers(h, fallbackResolvers_);
    rc = Perform(h);
  }
  return rc;
}
