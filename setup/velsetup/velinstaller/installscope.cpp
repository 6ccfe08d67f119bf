// installscope.cpp - the install scope from the configuration, the switches and the rights.
#include "installscope.h"

#include "velscriptcontract.h"

std::optional<ScopeSetting> ParseScopeSetting(const std::string& text) {
  // An empty setting counts as machine. Comparisons are exact, so any other text, including a
  // differently cased value, gives nullopt.
  if (text.empty() || text == kVelScopeMachine) return ScopeSetting::kMachine;
  if (text == kVelScopeUser) return ScopeSetting::kUser;
  if (text == kVelScopeEither) return ScopeSetting::kEither;
  return std::nullopt;
}

static ScopeDecision decide(VelInstallScope scope, bool elevated, const char* reason) {
  ScopeDecision decision;
  decision.scope = scope;
  // Only a per-machine scope in a process that is not elevated is refused. A per-user scope is
  // never refused.
  decision.refused = scope == VelInstallScope::kMachine && !elevated;
  decision.reason = reason;
  return decision;
}

ScopeDecision DecideInstallScope(ScopeSetting setting, ScopeSwitch chosen, bool elevated) {
  switch (setting) {
    case ScopeSetting::kUser:
      return decide(VelInstallScope::kUser, elevated,
                    chosen == ScopeSwitch::kNone ? "configured per-user" : "configured per-user, the switch ignored");
    case ScopeSetting::kMachine:
      return decide(VelInstallScope::kMachine, elevated,
                    chosen == ScopeSwitch::kNone ? "configured per-machine"
                                                 : "configured per-machine, the switch ignored");
    case ScopeSetting::kEither:
      break;
  }
  // With "either", a switch beats elevation. For example, an elevated process given /CURRENTUSER
  // installs per-user. Without a switch, elevation alone decides.
  if (chosen == ScopeSwitch::kAllUsers) return decide(VelInstallScope::kMachine, elevated, "either: /ALLUSERS");
  if (chosen == ScopeSwitch::kCurrentUser) return decide(VelInstallScope::kUser, elevated, "either: /CURRENTUSER");
  if (elevated) return decide(VelInstallScope::kMachine, elevated, "either: the process is elevated");
  return decide(VelInstallScope::kUser, elevated, "either: the process is not elevated");
}
