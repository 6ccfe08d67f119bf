// qnstat_test.cpp - the statistics library loaded as a DLL: exports, JSON reports over HTTP and UDP.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <string>

#include "qnstat.h"
#include "udp_qn.h"
#include "velhandle.h"
#include "localhttpserver.h"
#include "loopback.h"
#include "processrun.h"
#include "testfs.h"

namespace {

// All twenty names must be exported undecorated. Library below binds eighteen of them; stat_proxy
// and stat_action_addr are only checked for presence.
const char* const kExportNames[] = {
    "stat_init",       "stat_proxy",       "stat_dispatch_addr", "stat_online_addr", "stat_action_addr",
    "stat_install_addr", "stat_loginout_addr", "stat_unionid",     "stat_appid",       "stat_level",
    "stat_version",    "stat_version_ex",  "stat_online",        "stat_offline",     "stat_action",
    "stat_mutilaction", "stat_install",    "stat_close",         "stat_app_install", "stat_http_post"};

// A UDP socket on 127.0.0.1 that collects datagrams.
class UdpReceiver {
 public:
  // socket_ is built after winsock_ because members initialise in declaration order, whatever the
  // order in the initialiser list.
  UdpReceiver() : socket_(BindLoopback(SOCK_DGRAM, &port_)) {}
  ~UdpReceiver() { closesocket((SOCKET)socket_); }
  unsigned short Port() const { return port_; }
  // One datagram, or false when none arrives in time.
  bool Receive(std::string* data, DWORD timeoutMs) {
    // Unsigned subtraction of GetTickCount values keeps the elapsed time right across the
    // counter's wraparound.
    const DWORD start = GetTickCount();
    // Loops until a datagram is ready or the time runs out; on timeout nothing is read.
    while (!SocketReadable(socket_))
      if (GetTickCount() - start >= timeoutMs) return false;
    char buffer[65536];
    const int n = recv((SOCKET)socket_, buffer, sizeof buffer, 0);
    if (n < 0) return false;
    data->assign(buffer, n);
    return true;
  }

 private:
  WinsockUser winsock_;  // first: the socket needs it
  unsigned short port_ = 0;
  // Kept as an integer and cast to SOCKET at each use.
  uintptr_t socket_;
};

template <typename Fn>
Fn look_up(HMODULE module, const char* name) {
  // Going through a plain function-pointer type converts GetProcAddress's result to the exact
  // typed pointer; a missing export gives null.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// One loaded copy of the library; unloading it forgets all its state.
class Library {
  // The QN_EXPORT default initialisers run after module_ because they are declared after it, so
  // they look names up in the loaded library.
  UniqueLibrary module_;  // first: the export members below are looked up in it

 public:
  explicit Library(const std::wstring& path) : module_(LoadLibraryW(path.c_str())) {}
  HMODULE get() const { return module_.get(); }
// Each member takes the type of the declaration in qnstat.h, so calls through it are checked
// against that header.
#define QN_EXPORT(name) \
  decltype(&::name) name = look_up<decltype(&::name)>(module_.get(), #name)
  QN_EXPORT(stat_init);
  QN_EXPORT(stat_dispatch_addr);
  QN_EXPORT(stat_install_addr);
  QN_EXPORT(stat_loginout_addr);
  QN_EXPORT(stat_online_addr);
  QN_EXPORT(stat_unionid);
  QN_EXPORT(stat_appid);
  QN_EXPORT(stat_level);
  QN_EXPORT(stat_version);
  QN_EXPORT(stat_version_ex);
  QN_EXPORT(stat_online);
  QN_EXPORT(stat_offline);
  QN_EXPORT(stat_action);
  QN_EXPORT(stat_mutilaction);
  QN_EXPORT(stat_install);
  QN_EXPORT(stat_close);
  QN_EXPORT(stat_app_install);
  QN_EXPORT(stat_http_post);
#undef QN_EXPORT
};

class QnStat : public ::testing::Test {
 protected:
  // Each test loads the DLL afresh, so identifiers and queued actions from one test do not reach
  // the next.
  QnStat() : lib_(TestBinDir() + L"qnstat.dll") {}
  // A failed load stops the test before any export pointer is called.
  void SetUp() override { ASSERT_TRUE(lib_.get()); }
  // The identifiers of an install over an existing installation.
  void SetInstallIdentifiers() {
    lib_.stat_unionid(28805);
    lib_.stat_appid(7);
    lib_.stat_level(2);
    lib_.stat_version_ex(1, 0, 0, 6);
    // 1 means the install kind was accepted.
    EXPECT_EQ(lib_.stat_install(3), 1);
  }
  Library lib_;
};

// Fields appear in a fixed order with no spaces, and the version is dotted text; tests compare the
// whole string.
const std::string kInstallReport =
    R"({"event":"report","app_id":7,"union_id":28805,"level":2,"version":"1.0.0.6","install_kind":3})";

}  // namespace

TEST(QnStatExports, AllTwentyAndTheCompanionsAreUndecorated) {
  Library lib(TestBinDir() + L"qnstat.dll");
  ASSERT_TRUE(lib.get());
  // The streamed name tells which export is missing.
  for (const char* name : kExportNames) EXPECT_NE(GetProcAddress(lib.get(), name), nullptr) << name;
  // The companion is loaded by its full path to check its one export.
  const UniqueLibrary udp(LoadLibraryW((TestBinDir() + L"udp_qn.dll").c_str()));
  ASSERT_TRUE(udp);
  EXPECT_NE(GetProcAddress(udp.get(), "udp_qn_send"), nullptr);
}

TEST_F(QnStat, HttpPostSendsTheIdentifiersAsJsonAndSucceedsOn2xx) {
  LocalHttpServer server(HttpReply{200});
  SetInstallIdentifiers();
  ASSERT_TRUE(lib_.stat_init());
  // A null body of length 0 sends just the identifier report; the last argument is the UDP flag
  // exercised further down.
  EXPECT_EQ(lib_.stat_http_post(server.Url("/install").c_str(), nullptr, 0, 1), 1);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/install");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
  // Exact match: field order and spacing count.
  EXPECT_EQ(requests[0].body, kInstallReport);
}

TEST_F(QnStat, HttpPostResultFollowsTheStatus) {
  const struct {
    int status;
    int result;
  } cases[] = {{200, 1}, {201, 1}, {204, 1}, {299, 1}, {301, 0}, {400, 0}, {404, 0}, {500, 0}, {503, 0}};
  ASSERT_TRUE(lib_.stat_init());
  for (const auto& c : cases) {
    // A new server per status, so Requests counts only that case.
    LocalHttpServer server(HttpReply{c.status});
    EXPECT_EQ(lib_.stat_http_post(server.Url("/r").c_str(), nullptr, 0, 1), c.result) << c.status;
    // Each case reached the server exactly once, so 0 comes from the status, not from a send that
    // never happened.
    EXPECT_EQ(server.Requests().size(), 1u) << c.status;
  }
  const std::string refused = "http://127.0.0.1:" + std::to_string(LocalHttpServer::ClosedPort()) + "/r";
  // A refused connection gives 0, as does a null URL.
  EXPECT_EQ(lib_.stat_http_post(refused.c_str(), nullptr, 0, 1), 0);
  EXPECT_EQ(lib_.stat_http_post(nullptr, nullptr, 0, 1), 0);
}

TEST_F(QnStat, BodyTravelsAsEscapedTextUpToItsLengthOrAZeroByte) {
  const std::string feedback = "{\"come_from\":32772, \"contact\":\"a\\b\"}\n";
  const struct {
    std::string body;
    unsigned int length;
    std::string expected;
  } cases[] = {
      {feedback, (unsigned)feedback.size(), R"({\"come_from\":32772, \"contact\":\"a\\b\"}\n)"},
      {"abcdef", 3, "abc"},
      {std::string("ab\0cd", 5), 5, "ab"},
      {"\x01tab\there", 9, "\\u0001tab\\there"},
  };
  LocalHttpServer server(HttpReply{200});
  SetInstallIdentifiers();
  for (const auto& c : cases)
    EXPECT_EQ(lib_.stat_http_post(server.Url("/reason").c_str(), c.body.data(), c.length, 1), 1);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), std::size(cases));
  // The prefix is the report without its closing brace plus ,"body":" so each expected body
  // becomes …,"install_kind":3,"body":"abc"}.
  const std::string prefix = kInstallReport.substr(0, kInstallReport.size() - 1) + ",\"body\":\"";
  for (size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(requests[i].body, prefix + cases[i].expected + "\"}");
}

TEST_F(QnStat, InstallEndpointGetsTheSameJsonAsOneDatagramWhenTheFlagIsSet) {
  LocalHttpServer server(HttpReply{200});
  UdpReceiver udp;
  SetInstallIdentifiers();
  // With an install endpoint set and flag 1, each post also sends the same JSON as one datagram.
  lib_.stat_install_addr("127.0.0.1", udp.Port());
  EXPECT_EQ(lib_.stat_http_post(server.Url("/install").c_str(), nullptr, 0, 1), 1);
  std::string datagram;
  ASSERT_TRUE(udp.Receive(&datagram, 5000));
  EXPECT_EQ(datagram, kInstallReport);
  // A short wait for a second datagram that must not come.
  EXPECT_FALSE(udp.Receive(&datagram, 200)) << "one datagram per report";

  EXPECT_EQ(lib_.stat_http_post(server.Url("/install").c_str(), nullptr, 0, 0), 1);
  EXPECT_FALSE(udp.Receive(&datagram, 300)) << "flag 0: HTTP only";

  // stat_app_install sends an "install" event with its own kind, reusing the other identifiers
  // already set.
  EXPECT_EQ(lib_.stat_app_install(1), 1);
  ASSERT_TRUE(udp.Receive(&datagram, 5000));
  EXPECT_EQ(datagram, R"({"event":"install","app_id":7,"union_id":28805,"level":2,"version":"1.0.0.6","install_kind":1})");
}

TEST_F(QnStat, ActionsAreSentOnOfflineAndClose) {
  UdpReceiver dispatch;
  lib_.stat_dispatch_addr("127.0.0.1", dispatch.Port());
  lib_.stat_appid(7);
  lib_.stat_unionid(28800);
  const unsigned int first[] = {25103};
  const unsigned int next[] = {25104, 25105};
  // Actions are gathered across calls in call order: 25103, then 25104 and 25105, then 25106.
  lib_.stat_mutilaction(first, 1, 0);
  lib_.stat_mutilaction(next, 2, 0);
  lib_.stat_action(25106);
  std::string datagram;
  EXPECT_FALSE(dispatch.Receive(&datagram, 200)) << "recorded, not yet sent";

  lib_.stat_offline();
  ASSERT_TRUE(dispatch.Receive(&datagram, 5000));
  EXPECT_EQ(datagram, R"({"event":"offline","app_id":7,"union_id":28800,"level":0,"version":"0.0.0.0",)"
                      R"("install_kind":0,"actions":[25103,25104,25105,25106]})");
  // Nothing remains to send, so close produces no datagram.
  lib_.stat_close(200);
  EXPECT_FALSE(dispatch.Receive(&datagram, 300)) << "nothing left to send";

  // Close forgot the endpoint and identifiers; a new session sends its own leftovers on close.
  lib_.stat_offline();
  // With no endpoint after close, offline sends nothing.
  EXPECT_FALSE(dispatch.Receive(&datagram, 300));
  // The close report goes to the loginout endpoint, set here to the same receiver.
  lib_.stat_loginout_addr("127.0.0.1", dispatch.Port());
  lib_.stat_mutilaction(first, 1, 0);
  lib_.stat_close(50);
  ASSERT_TRUE(dispatch.Receive(&datagram, 5000));
  // close_code carries stat_close's argument, and the ids are back to 0 after the earlier close.
  EXPECT_EQ(datagram, R"({"event":"close","app_id":0,"union_id":0,"level":0,"version":"0.0.0.0",)"
                      R"("install_kind":0,"close_code":50,"actions":[25103]})");
}

TEST_F(QnStat, OnlineGoesToItsOwnEndpointOrTheDispatchServer) {
  UdpReceiver dispatch, online;
  lib_.stat_dispatch_addr("127.0.0.1", dispatch.Port());
  std::string datagram;
  lib_.stat_online();
  ASSERT_TRUE(dispatch.Receive(&datagram, 5000));
  // rfind at position 0 checks the prefix only.
  EXPECT_EQ(datagram.rfind(R"({"event":"online",)", 0), 0u);
  lib_.stat_online_addr("127.0.0.1", online.Port());
  lib_.stat_online();
  EXPECT_TRUE(online.Receive(&datagram, 5000));
  // Once an online endpoint is set, dispatch no longer gets online events.
  EXPECT_FALSE(dispatch.Receive(&datagram, 200));
}

TEST_F(QnStat, VersionTextAndInstallKinds) {
  LocalHttpServer server(HttpReply{200});
  lib_.stat_version("v2.5");
  EXPECT_EQ(lib_.stat_install(2), 1);
  // Kind 7 is refused with 0 and the earlier kind 2 remains.
  EXPECT_EQ(lib_.stat_install(7), 0);  // not a kind: the uninstall stays recorded
  EXPECT_EQ(lib_.stat_http_post(server.Url("/u").c_str(), nullptr, 0, 1), 1);
  lib_.stat_version("1.0.0.6.9");
  EXPECT_EQ(lib_.stat_http_post(server.Url("/u").c_str(), nullptr, 0, 1), 1);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // No ids were set in this test, so app, union and level are 0.
  EXPECT_EQ(requests[0].body,
            R"({"event":"report","app_id":0,"union_id":0,"level":0,"version":"2.5.0.0","install_kind":2})");
  EXPECT_NE(requests[1].body.find(R"("version":"1.0.0.6")"), std::string::npos);
}

TEST(QnStatCompanion, WithoutUdpQnTheHttpReportStillGoesOut) {
  ScratchDir dir(L"qnstat");
  // A copy in a folder without udp_qn.dll, so the companion cannot be found beside it.
  ASSERT_TRUE(CopyFileW((TestBinDir() + L"qnstat.dll").c_str(), (dir / L"qnstat.dll").c_str(), FALSE));
  LocalHttpServer server(HttpReply{200});
  UdpReceiver udp;
  {
    Library lib(dir / L"qnstat.dll");
    ASSERT_TRUE(lib.get());
    lib.stat_install_addr("127.0.0.1", udp.Port());
    EXPECT_EQ(lib.stat_http_post(server.Url("/i").c_str(), nullptr, 0, 1), 1);
    // Closed before the block ends and the library unloads.
    lib.stat_close(50);
  }
  std::string datagram;
  // No datagram arrives even with the install endpoint and flag 1; only HTTP went out.
  EXPECT_FALSE(udp.Receive(&datagram, 300));
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(QnStatCompanion, UdpQnSendsOneDatagram) {
  const UniqueLibrary udpLib(LoadLibraryW((TestBinDir() + L"udp_qn.dll").c_str()));
  ASSERT_TRUE(udpLib);
  auto send = look_up<decltype(&::udp_qn_send)>(udpLib.get(), "udp_qn_send");
  UdpReceiver udp;
  // Returns 1 once the datagram is sent.
  EXPECT_EQ(send("127.0.0.1", udp.Port(), "hello", 5), 1);
  std::string datagram;
  EXPECT_TRUE(udp.Receive(&datagram, 5000));
  EXPECT_EQ(datagram, "hello");
  // A null host, port 0 and 70000 (beyond the port range) each give 0.
  EXPECT_EQ(send(nullptr, udp.Port(), "x", 1), 0);
  EXPECT_EQ(send("127.0.0.1", 0, "x", 1), 0);
  EXPECT_EQ(send("127.0.0.1", 70000, "x", 1), 0);
}
