// installscope.h - whom an install is for: the configured scope, the scope switches and the
// process's rights decide. Pure code.
#pragma once
#include <optional>
#include <string>

#include "commandline.h"
#include "velinstallscope.h"

// The configuration's global_install_scope.
enum class ScopeSetting { kMachine, kUser, kEither };

// One of the three values (velscriptcontract.h); an absent (empty) setting is machine; none for any
// other text.
std::optional<ScopeSetting> ParseScopeSetting(const std::string& text);

struct ScopeDecision {
  VelInstallScope scope = VelInstallScope::kMachine;
  // A per-machine install in a process without administrator rights: it must not start.
  bool refused = false;
  // Why, for the log ("either: /CURRENTUSER", ...).
  const char* reason = "";
};

// user -> user; machine -> machine; either -> the last scope switch, else machine when the process
// is elevated, else user. A switch against a fixed setting is ignored (the reason says so).
ScopeDecision DecideInstallScope(ScopeSetting setting, ScopeSwitch chosen, bool elevated);
