// listener.h - the ListenerWindow named on the command line, told once that the install has ended.
#pragma once
#include <windows.h>

// A window that may receive the done message: a live window, never the broadcast handle (which
// would send a private message synchronously to every top-level window) and never null.
bool VelIsListenerWindow(HWND window);
// Remembers the listener; from now on however the process ends (the silent run's end, the
// script's os.exit, a fatal report) the listener is told, at most once.
void VelSetListener(HWND window);
// Sends WM_INSTALLER_DONE now unless it was sent already: bounded, so a hung listener cannot
// hold the installer.
void VelNotifyListener();

// How long a listener may take to answer.
constexpr UINT kListenerTimeoutMs = 5000;
