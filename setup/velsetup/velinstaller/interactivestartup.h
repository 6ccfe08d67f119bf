// interactivestartup.h - the dialog run of the installer (skin, statistics, dialog, message loop).
#pragma once
#include <windows.h>

#include <string>

// The union id when it cannot be read (or is below the lowest id).
constexpr DWORD kDefaultUnionId = 28800;
constexpr DWORD kLowestUnionId = 100;
// The dispatch port when the configured host names none.
constexpr unsigned short kDefaultStatisticsPort = 8700;

// Where the statistics of a dialog run go, from the configuration; an empty host: none are sent
// (the statistics module is not started).
struct StatisticsSettings {
  int appId = 0;
  std::wstring host;
  unsigned short port = kDefaultStatisticsPort;
  std::wstring unionIdKey;  // below HKEY_CURRENT_USER; empty: the default union id
};

// "host" or "host:port" (port 1-65535) into host and port (the default port when none is given);
// false for anything else, the empty text included.
bool ParseStatisticsHost(const std::wstring& text, std::wstring* host, unsigned short* port);

// The DWORD value UnionId under HKEY_CURRENT_USER\<keyPath>, or the default; an empty path reads
// nothing.
DWORD ReadUnionId(const std::wstring& keyPath);

// Returns false when the dialog could not be shown: no skin archive to hand to the UI toolkit
// (nothing else was started then), or a window the toolkit could not create (its layout could not
// be built).
bool RunInteractive(HINSTANCE instance, const StatisticsSettings& statistics);
