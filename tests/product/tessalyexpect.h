// tessalyexpect.h - what a complete install of the sample product leaves, checked the same way
// for silent and interactive installs.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "localhttpserver.h"
#include "testfs.h"
#include "velpath.h"
#include "velstring.h"

constexpr size_t kProductFileCount = 11;
extern const wchar_t* const kProductFiles[kProductFileCount];

// The install folder the shipped script proposes for this build's architecture.
std::wstring DefaultInstallFolder();
// The local date in a strftime format.
std::string TodayText(const char* format);
// The part of a daily log ("Install", "Uninstall") written since this object was made.
class LogTail {
 public:
  explicit LogTail(const char* base)
      : path_(VelTempFolder() + VelAnsiToWide(base + std::string("_") + TodayText("%Y-%m-%d") + ".log")),
        start_(ReadTextFile(path_).size()) {}
  std::string Text() const {
    const std::string all = ReadTextFile(path_);
    return all.size() > start_ ? all.substr(start_) : std::string();
  }

 private:
  std::wstring path_;
  size_t start_;
};

// The first request for the path among those that arrived after the first `skip` ones.
HttpRequestSeen WaitForRequest(LocalHttpServer& server, const std::string& path, size_t skip = 0,
                               DWORD timeoutMs = 30000);
bool HasAppWindow();
std::wstring StartMenuGroup();
std::wstring DesktopLink();
std::wstring UninstallLink();

void ExpectProductFiles(const std::wstring& folder);
void ExpectProductRegistry(const std::wstring& folder, int unionId, int oemUnionId, int cuUnionId);
void ExpectProductShortcuts(const std::wstring& folder);
void ExpectServiceAndExtension(const std::wstring& folder);
// The daily log holds the firewall commands for the folder's program.
void ExpectFirewallCommands(const std::string& log, const std::wstring& folder);
// The statistics library posted its install report: identifiers, version, install kind.
void ExpectInstallReport(LocalHttpServer& server, size_t skip, int unionId, int kind);
