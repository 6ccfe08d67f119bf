// tessaly_silent_e2e_test.cpp - the shipped setup in silent runs that cannot finish: each ends by
// itself with its code, logs what a box would have said, and shows no window.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "krbaselog.h"
#include "processrun.h"
#include "testfs.h"
#include "velpath.h"
#include "velstring.h"

namespace {

const WORD kResourceLanguage = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);

std::string daily_log() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return ReadTextFile(VelTempFolder() + KRLogDailyName(L"Install", now.wYear, now.wMonth, now.wDay));
}

// The test setup's payload resource (APP.7Z of type _7Z).
std::string payload_of(const std::wstring& exe) {
  const HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return std::string();
  const HRSRC found = FindResourceW(module, L"APP.7Z", L"_7Z");
  const void* data = found ? LockResource(LoadResource(module, found)) : nullptr;
  std::string bytes = data ? std::string(static_cast<const char*>(data), SizeofResource(module, found)) : "";
  FreeLibrary(module);
  return bytes;
}

bool replace_payload(const std::wstring& exe, std::string bytes) {
  HANDLE update = BeginUpdateResourceW(exe.c_str(), FALSE);
  if (!update) return false;
  const bool put = UpdateResourceW(update, L"_7Z", L"APP.7Z", kResourceLanguage, &bytes[0],
                                   static_cast<DWORD>(bytes.size())) != FALSE;
  return EndUpdateResourceW(update, !put) && put;
}

}  // namespace

// A damaged download: the payload cannot be unpacked. The extraction's error box becomes a log
// record, the run ends with 1 by itself; so with the host's silent switch and the script's.
TEST(TessalySilentE2E, ADamagedPayloadEndsWithOneAndShowsNoWindow) {
  const std::string payload = payload_of(TestBinDir() + L"tessaly_setup_test.exe");
  ASSERT_GT(payload.size(), 4096u);
  std::string corrupted = payload;
  for (size_t i = corrupted.size() / 4; i < corrupted.size() / 2; ++i) corrupted[i] = static_cast<char>(~corrupted[i]);
  const struct {
    const char* what;
    std::string bytes;
    const wchar_t* silent;
  } cases[] = {
      {"truncated", payload.substr(0, payload.size() / 2), L" /InstallSlience true"},
      {"corrupted", corrupted, L" /s"},
  };
  for (const auto& c : cases) {
    ScratchDir dir(L"damaged");
    const std::wstring exe = dir / L"tessaly_setup.exe";
    ASSERT_TRUE(CopyFileW((TestBinDir() + L"tessaly_setup_test.exe").c_str(), exe.c_str(), FALSE));
    ASSERT_TRUE(replace_payload(exe, c.bytes)) << c.what;
    const size_t logStart = daily_log().size();
    std::vector<std::wstring> windows;
    RunOptions options;
    options.timeoutMs = 120000;
    options.windows = &windows;
    const ProcessResult r =
        RunProcess(L"\"" + exe + L"\" \"/path:" + (dir / L"Tessaly App") + L"\"" + c.silent, options);
    ASSERT_TRUE(r.started) << c.what;
    EXPECT_FALSE(r.timedOut) << c.what << ": still running";
    EXPECT_EQ(r.exitCode, 1u) << c.what;
    std::wstring seen;
    for (const std::wstring& w : windows) seen += w + L"; ";
    EXPECT_TRUE(windows.empty()) << c.what << ": " << VelWideToUtf8(seen);
    const std::string log = daily_log().substr(logStart);
    EXPECT_NE(log.find("释放文件时出现错误，安装程序将终止！"), std::string::npos) << c.what << "\n" << log;
  }
}
