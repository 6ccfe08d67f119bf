// chttpclient_test.cpp - the JSON POST client against local HTTP, HTTPS and DNS servers.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <curl/curl.h>

#include "chttpclient.h"
#include "krbaselog.h"
#include "velhandle.h"
#include "velstring.h"
#include "localhttpserver.h"
#include "testfs.h"
#include "localdnsresponder.h"

// Keeps the header names in the order the server received them, so the comparison checks both the
// set of headers and their order.
static std::vector<std::string> header_names(const HttpRequestSeen& r) {
  std::vector<std::string> names;
  for (const auto& h : r.headers) names.push_back(h.first);
  return names;
}

// One plain POST: the UTF-8 body and reply pass through byte for byte, the status is recorded, and
// exactly one attempt is made.
TEST(HttpClient, PostArrivesWithExactHeadersAndBody) {
  LocalHttpServer server({200, "{\"reply\":\"已收到\"}"});
  const std::string body = u8"{\"event\":\"install\",\"name\":\"安装\"}";
  CHttpClient client;
  std::string response;
  // Post returns 0 on a completed transfer. The path and query of the URL arrive unchanged as the
  // request target.
  ASSERT_EQ(client.Post(server.Url("/report?v=1"), body, &response), 0);
  EXPECT_EQ(response, u8"{\"reply\":\"已收到\"}");
  EXPECT_EQ(client.LastStatus(), 200);
  EXPECT_EQ(client.LastAttempts(), 1);

  const std::vector<HttpRequestSeen> seen = server.Requests();
  ASSERT_EQ(seen.size(), 1u);
  const HttpRequestSeen& r = seen[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/report?v=1");
  // The whole list is compared, so any extra header the client might add, such as User-Agent, or
  // any change of order fails the test.
  EXPECT_EQ(header_names(r),
            (std::vector<std::string>{"Host", "Accept", "Content-Type", "charsets", "Content-Length"}));
  EXPECT_EQ(r.Header("Host"), "127.0.0.1:" + std::to_string(server.Port()));
  EXPECT_EQ(r.Header("Accept"), "application/json");
  EXPECT_EQ(r.Header("Content-Type"), "application/json");
  EXPECT_EQ(r.Header("charsets"), "utf-8");
  // Content-Length counts UTF-8 bytes, not characters; each Chinese character in the body adds
  // three.
  EXPECT_EQ(r.Header("Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(r.body, body);
}

// Each case gets a fresh server and client. The zero-byte case builds a 12-byte body with a zero
// after 7 bytes, and only the 7 bytes "{\"a\":1}" may arrive, so the body is sent as a C string.
TEST(HttpClient, BodiesAsSentAndStatusAsReceived) {
  struct Case {
    std::string body;
    std::string sent;  // what the server must see
    int status;
  } cases[] = {
      {"{}", "{}", 200},
      {std::string("{\"a\":1}\0tail", 12), "{\"a\":1}", 200},  // cut at the first zero byte
      {"", "", 200},
      {"{\"x\":2}", "{\"x\":2}", 500},  // an HTTP error status is still a completed transfer
      {"{\"x\":3}", "{\"x\":3}", 404},
  };
  for (const Case& c : cases) {
    LocalHttpServer server({c.status, "answer " + std::to_string(c.status)});
    CHttpClient client;
    // The buffer starts as "kept:" and must end as "kept:answer 500" and so on, which shows that
    // Post appends to the response rather than replacing it.
    std::string response = "kept:";
    // Statuses 500 and 404 still return 0; only LastStatus reports them.
    EXPECT_EQ(client.Post(server.Url(), c.body, &response), 0) << c.status;
    EXPECT_EQ(response, "kept:answer " + std::to_string(c.status));  // appended to
    EXPECT_EQ(client.LastStatus(), c.status);
    const auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].body, c.sent);
  }
}

// Fills the accept queue of a listener that never accepts, so a further connect gets no answer.
class FullListener {
 public:
  // Four non-blocking connects occupy the accept queue of a listener that never accepts. The
  // client's later connect then stays pending until its own timeout instead of being refused.
  FullListener() {
    listener_ = (SOCKET)BindLoopback(SOCK_STREAM, &port_);
    // A backlog of 0 asks for the smallest accept queue, which the filler connects below occupy.
    listen(listener_, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port_);
    for (SOCKET& s : fillers_) {
      s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
      u_long nonBlocking = 1;
      // Non-blocking, so connect returns at once and the constructor never waits on a handshake.
      ioctlsocket(s, FIONBIO, &nonBlocking);
      connect(s, (sockaddr*)&addr, sizeof addr);
    }
    // Gives the filler handshakes time to land in the queue before a test connects.
    Sleep(200);
  }
  ~FullListener() {
    for (SOCKET s : fillers_) closesocket(s);
    closesocket(listener_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  // Declared first, so Winsock stays started while the other members exist. The destructor body
  // closes every socket before this member goes.
  WinsockUser winsock_;
  SOCKET listener_;
  SOCKET fillers_[4];
  unsigned short port_ = 0;
};

// Each failure kind returns its own libcurl code from Post, within 6 seconds, after a single
// attempt; none of these failures is retried.
TEST(HttpClient, TransferFailuresGiveTheirCurlCodes) {
  // This server holds its reply back longer than the client waits, so its case ends in a timeout.
  LocalHttpServer silent({200, "late", 20000});
  LocalHttpServer normal;
  FullListener full;
  struct Case {
    const char* what;
    std::string url;
    bool withResponse;
    int expected;
  } cases[] = {
      {"refused", "http://127.0.0.1:" + std::to_string(LocalHttpServer::ClosedPort()) + "/", true,
       CURLE_COULDNT_CONNECT},
      {"no answer in time", silent.Url(), true, CURLE_OPERATION_TIMEDOUT},
      {"connect never completes", full.Url(), true, CURLE_OPERATION_TIMEDOUT},
      {"no response buffer", normal.Url(), false, CURLE_WRITE_ERROR},
      {"not a URL", "127.0.0.1:bad:url", true, CURLE_URL_MALFORMAT},
  };
  for (const Case& c : cases) {
    CHttpClient client(false, false, 1, 2);
    std::string response;
    const DWORD start = GetTickCount();
    // Without a response buffer the received body has nowhere to go, so the transfer fails with
    // CURLE_WRITE_ERROR even though the server answered.
    EXPECT_EQ(client.Post(c.url, "{}", c.withResponse ? &response : nullptr), c.expected) << c.what;
    // The DWORD subtraction stays correct even if GetTickCount wraps during the call.
    EXPECT_LT(GetTickCount() - start, 6000u) << c.what;
    EXPECT_EQ(client.LastAttempts(), 1) << c.what;
  }
}

// The first resolvers answer NXDOMAIN, so the client retries once through the fallback resolvers,
// which answer 127.0.0.1. The next Post goes straight to the fallback list.
TEST(HttpClient, UnresolvableHostIsRetriedOnceThroughTheFallbackResolvers) {
  LocalDnsResponder nx(LocalDnsResponder::Answer::NameError);
  LocalDnsResponder loopback(LocalDnsResponder::Answer::Loopback);
  LocalHttpServer server;
  const std::string url = "http://vel-fallback.test:" + std::to_string(server.Port()) + "/r";

  CHttpClient client;
  client.SetResolvers(nx.Address());
  client.SetFallbackResolvers(loopback.Address());
  std::string response;
  ASSERT_EQ(client.Post(url, "{\"n\":1}", &response), 0);
  // Two attempts: the first failed to resolve and the second succeeded.
  EXPECT_EQ(client.LastAttempts(), 2);
  EXPECT_FALSE(nx.Questions().empty());
  ASSERT_FALSE(loopback.Questions().empty());
  EXPECT_EQ(loopback.Questions()[0], "vel-fallback.test");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].body, "{\"n\":1}");
  // Host keeps the name that was resolved, not the address it resolved to.
  EXPECT_EQ(server.Requests()[0].Header("Host"), "vel-fallback.test:" + std::to_string(server.Port()));

  // The client keeps using the fallback list: no first-resolver question, no retry.
  const size_t nxAsked = nx.Questions().size();
  ASSERT_EQ(client.Post(url, "{\"n\":2}", &response), 0);
  EXPECT_EQ(client.LastAttempts(), 1);
  // An unchanged question count proves the first resolvers were not asked again.
  EXPECT_EQ(nx.Questions().size(), nxAsked);
  EXPECT_EQ(server.Requests().size(), 2u);
}

// When both resolver lists give NXDOMAIN, Post returns CURLE_COULDNT_RESOLVE_HOST and LastStatus
// stays 0 because no HTTP response arrived. A client that already starts on the fallback list
// makes one attempt, since nothing is left to fall back to.
TEST(HttpClient, ResolveFailureAfterTheRetryIsReturned) {
  LocalDnsResponder nx(LocalDnsResponder::Answer::NameError);
  LocalDnsResponder nx2(LocalDnsResponder::Answer::NameError);
  struct Case {
    bool startWithFallback;
    int attempts;
  } cases[] = {{false, 2}, {true, 1}};
  for (const Case& c : cases) {
    // The second argument true makes this client start on the fallback list.
    CHttpClient client(false, c.startWithFallback, 2, 4);
    client.SetResolvers(nx.Address());
    client.SetFallbackResolvers(nx2.Address());
    std::string response;
    EXPECT_EQ(client.Post("http://vel-missing.test/", "{}", &response), CURLE_COULDNT_RESOLVE_HOST);
    EXPECT_EQ(client.LastAttempts(), c.attempts);
    EXPECT_EQ(client.LastStatus(), 0);
  }
}

// Wine's Schannel has no server side, so the HTTPS server is a program of the build host
// (tlsserver.py with the committed test certificate), which a Wine process can start by its Unix path.
class HttpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    // These kernel32 exports exist only under Wine; without them the test is skipped. The cast
    // through void* turns the FARPROC into the typed function pointer.
    toUnix_ = (ToUnix)(void*)GetProcAddress(kernel, "wine_get_unix_file_name");
    toDos_ = (ToDos)(void*)GetProcAddress(kernel, "wine_get_dos_file_name");
    if (!toUnix_ || !toDos_) GTEST_SKIP() << "the HTTPS test server runs on the Wine host";
    const std::string certs = VEL_TEST_CERTS;
    const std::wstring portFile = dir_ / L"port";
    // The port file is passed as a Unix path, so the host program writes to the same file the test
    // reads.
    const std::wstring command = L"\"" + Dos(VEL_HOST_PYTHON) + L"\" \"" + VelUtf8ToWide(VEL_TLS_SERVER) +
                                 L"\" \"" + VelUtf8ToWide(certs + "/server.pem") + L"\" \"" +
                                 VelUtf8ToWide(certs + "/server.key") + L"\" \"" + Unix(portFile) + L"\"";
    ASSERT_TRUE(StartDetached(command));
    // Polls up to 150 times at 100 ms, 15 seconds in all, until the server has written its port.
    // The Sleep sits in the increment, so it runs only between reads.
    for (int i = 0; i < 150 && port_.empty(); ++i, Sleep(100)) port_ = ReadTextFile(portFile);
    ASSERT_FALSE(port_.empty()) << "tlsserver.py did not start";
    // The CA paths become DOS paths because the client inside the Wine process opens them.
    ca_ = VelWideToUtf8(Dos(certs + "/ca.pem"));
    otherCa_ = VelWideToUtf8(Dos(certs + "/other-ca.pem"));
  }
  void TearDown() override {
    std::string ignored;
    if (!port_.empty()) Post("localhost", ca_, "/stop", &ignored);  // else it ends when idle
  }

  // Names are mapped to 127.0.0.1 by the client itself; a lookup would go to a closed local port.
  int Post(const std::string& host, const std::string& caFile, const std::string& path, std::string* response) {
    CHttpClient client(false, false, 3, 5);
    client.AddHostAddress(host + ":" + port_ + ":127.0.0.1");
    const std::string nowhere = "127.0.0.1:" + std::to_string(LocalHttpServer::ClosedPort());
    client.SetResolvers(nowhere);
    client.SetFallbackResolvers(nowhere);
    // An empty CA argument leaves the client's default trust setting as it is.
    if (!caFile.empty()) client.SetCaFile(caFile);
    return client.Post("https://" + host + ":" + port_ + path, "{\"s\":1}", response);
  }

  std::string ca_, otherCa_;

 private:
  using ToUnix = char*(CDECL*)(const wchar_t*);
  using ToDos = wchar_t*(CDECL*)(const char*);
  // Wine returns the converted path on the process heap; it is copied, then freed with HeapFree. A
  // failed conversion gives empty text.
  std::wstring Unix(const std::wstring& dos) {
    char* unix = toUnix_(dos.c_str());
    const std::wstring text = unix ? VelUtf8ToWide(unix) : L"";
    HeapFree(GetProcessHeap(), 0, unix);
    return text;
  }
  std::wstring Dos(const std::string& unix) {
    wchar_t* dos = toDos_(unix.c_str());
    const std::wstring text = dos ? dos : L"";
    HeapFree(GetProcessHeap(), 0, dos);
    return text;
  }
  static bool StartDetached(std::wstring command) {
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    // Both handles are closed on return without waiting, so the server keeps running on its own.
    const UniqueHandle thread(pi.hThread), process(pi.hProcess);  // both null for a host program
    return true;
  }

  ToUnix toUnix_ = nullptr;
  ToDos toDos_ = nullptr;
  ScratchDir dir_{L"https"};
  std::string port_;
};

// Only the right CA together with a matching name lets the request through. The server answers
// with the body prefixed by "tls:".
TEST_F(HttpsTest, PassesOnlyWithTheServersCertificateAndName) {
  std::string response;
  ASSERT_EQ(Post("localhost", ca_, "/secure", &response), 0);
  EXPECT_EQ(response, "tls:{\"s\":1}");

  struct Case {
    const char* host;
    std::string ca;
  } refused[] = {
      {"localhost", otherCa_},     // a certificate nobody asked us to trust
      {"vel-other.test", ca_},     // trusted certificate, wrong name
  };
  // An untrusted certificate and a name mismatch both end in CURLE_PEER_FAILED_VERIFICATION.
  for (const Case& c : refused) {
    std::string ignored;
    EXPECT_EQ(Post(c.host, c.ca, "/secure", &ignored), CURLE_PEER_FAILED_VERIFICATION) << c.host;
  }
}

// A client built with false logs nothing about its request. A client built with true logs every
// libcurl debug event kind under its tag.
TEST(HttpClient, DebugModeLogsEachKindOfEvent) {
  ScratchDir dir(L"httplog");
  CKRBaseLog& log = CKRBaseLog::Instance();
  // The log file is found below through the pattern Install_*.log, so the logger writes to a name
  // derived from the one given here.
  log.InitLogger(dir / L"Install.log");
  ASSERT_TRUE(log.IsOpen());
  LocalHttpServer server({200, "{\"logged\":1}"});
  std::string response;
  CHttpClient quiet(false);
  ASSERT_EQ(quiet.Post(server.Url("/quiet"), "{\"q\":0}", &response), 0);
  CHttpClient chatty(true);
  ASSERT_EQ(chatty.Post(server.Url("/chatty"), "{\"c\":1}", &response), 0);
  // The logger is shut down before the file is read, so everything written is already in it.
  log.Shutdown();

  std::string text;
  WIN32_FIND_DATAW found;
  const UniqueFindHandle find(FindFirstFileW((dir / L"Install_*.log").c_str(), &found));
  ASSERT_TRUE(find);
  text = ReadTextFile(dir / found.cFileName);
  // Nothing about the quiet client's request reached the log.
  EXPECT_EQ(text.find("/quiet"), std::string::npos);
  for (const char* line : {"OnDebug: ", "[TEXT] ", "[HEADER_OUT] POST /chatty HTTP/1.1", "[DATA_OUT] {\"c\":1}",
                           "[HEADER_IN] HTTP/1.1 200 OK", "[DATA_IN] {\"logged\":1}"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}
