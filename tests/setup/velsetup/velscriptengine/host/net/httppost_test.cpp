// httppost_test.cpp - Lua_HttpPost against a local server: what arrives and what the script is told.
#include <gtest/gtest.h>

#include "velstring.h"
#include "localhttpserver.h"
#include "scriptcall.h"

TEST(HttpPost, TheBodyArrivesAsJsonAndCompletionIsTrue) {
  for (int status : {200, 500}) {  // an error status still completes the transfer
    LocalHttpServer server({status, "{}"});
    // The URL goes in as a script global, so it is not spliced into the script text.
    SetScriptText("hp_url", VelUtf8ToWide(server.Url("/stat?e=install")));
    ASSERT_TRUE(RunScriptOk(u8"hp_ok = Lua_HttpPost(hp_url, '{\"event\":\"安装\"}')"));
    EXPECT_TRUE(ScriptBool("hp_ok")) << status;
    // Each call makes exactly one request, carrying the body bytes unchanged (UTF-8 included) and
    // the JSON headers.
    const auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/stat?e=install");
    EXPECT_EQ(seen[0].body, u8"{\"event\":\"安装\"}");
    EXPECT_EQ(seen[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].Header("Accept"), "application/json");
    EXPECT_EQ(seen[0].Header("charsets"), "utf-8");
  }
}

TEST(HttpPost, NoAddressOrNoServerIsFalse) {
  LocalHttpServer server;
  SetScriptText("hp_refused", VelUtf8ToWide("http://127.0.0.1:" + std::to_string(LocalHttpServer::ClosedPort()) + "/"));
  for (const char* call : {"Lua_HttpPost('', '{}')", "Lua_HttpPost(nil, '{}')", "Lua_HttpPost()",
                           "Lua_HttpPost(hp_refused, '{}')"}) {
    ASSERT_TRUE(RunScriptOk(std::string("hp_ok = ") + call)) << call;
    EXPECT_FALSE(ScriptBool("hp_ok")) << call;
  }
  // None of the four calls reaches the running server; the refused one targets a closed port.
  EXPECT_EQ(server.Connections(), 0);
}
