// interactivestartup.h - the dialog run of the installer (skin, statistics, dialog, message loop).
#pragma once
#include <windows.h>

// The statistics dispatch host: on this machine only.
constexpr wchar_t kStatDispatchHost[] = L"127.0.0.1";
// Where the union id is read, and what it is when it cannot be (or is below the lowest id).
constexpr wchar_t kUnionIdKey[] = L"SOFTWARE\\Tessaly";
constexpr DWORD kDefaultUnionId = 28800;
constexpr DWORD kLowestUnionId = 100;

// The union id under HKEY_CURRENT_USER\SOFTWARE\Tessaly, or the default.
DWORD ReadUnionId();

// appId is the id the statistics module reports. Returns false when the dialog could not be
// shown: no skin archive to hand to the UI toolkit (nothing else was started then), or a window
// the toolkit could not create (its layout could not be built).
bool RunInteractive(HINSTANCE instance, int appId);
