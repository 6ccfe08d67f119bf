// uninstrunner.h - runs the copied configuration and uninstall chunks and fires their events.
#pragma once
#include <string>

#include "uninstoptions.h"

// Exit codes of the uninstaller (a script error ends the process with the engine's own code).
constexpr int kUninstallDone = 0;
constexpr int kUninstallCancelled = 1;
constexpr int kUninstallNoScripts = 3;
constexpr int kUninstallNoWorkCopy = 4;

// The chunk files the install script copies beside the product.
extern const wchar_t kConfigChunkFile[];
extern const wchar_t kUninstallChunkFile[];

// Runs "Uninst.dar0" then "Uninst.dar1" of scriptFolder in the engine's one state, sets the host's
// globals (install folder, feedback, user-data choice), asks the user unless silent, and fires
// the events. Returns one of the exit codes above.
int RunUninstallScripts(const std::wstring& scriptFolder, const std::wstring& productFolder,
                        const UninstOptions& options);
