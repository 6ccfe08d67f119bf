// interactivestartup.h - the dialog run of the installer (skin, statistics, dialog, message loop).
#pragma once
#include <windows.h>

// Returns false when the skin archive was not handed to the UI toolkit.
bool RunInteractive(HINSTANCE instance, int appId);
