// installscope_test.cpp - the install scope from the configuration, the switches and the rights;
// the id the product's journal goes by.
#include <gtest/gtest.h>

#include "installscope.h"
#include "velscriptcontract.h"

TEST(InstallScope, SettingTexts) {
  // An empty setting counts as per-machine.
  EXPECT_EQ(ParseScopeSetting(""), ScopeSetting::kMachine);
  EXPECT_EQ(ParseScopeSetting("machine"), ScopeSetting::kMachine);
  EXPECT_EQ(ParseScopeSetting("user"), ScopeSetting::kUser);
  EXPECT_EQ(ParseScopeSetting("either"), ScopeSetting::kEither);
  // Matching is exact: any change of case, a plural, a leading or trailing space or an unknown
  // word gives nullopt instead of falling back to a scope.
  for (const char* text : {"Machine", "USER", "users", " user", "all", "either "})
    EXPECT_EQ(ParseScopeSetting(text), std::nullopt) << text;
}

// Per-machine always stays machine and is refused without elevation, whatever the switch. Per-user
// always stays user and is never refused. With "either", elevation picks machine and its absence
// picks user, while a switch overrides that choice. All-users without elevation is refused.
TEST(InstallScope, Decisions) {
  const auto machine = VelInstallScope::kMachine;
  const auto user = VelInstallScope::kUser;
  struct Case {
    ScopeSetting setting;
    ScopeSwitch chosen;
    bool elevated;
    VelInstallScope scope;
    bool refused;
  } cases[] = {
      {ScopeSetting::kMachine, ScopeSwitch::kNone, true, machine, false},
      {ScopeSetting::kMachine, ScopeSwitch::kNone, false, machine, true},
      {ScopeSetting::kMachine, ScopeSwitch::kCurrentUser, false, machine, true},  // the switch cannot widen it
      {ScopeSetting::kUser, ScopeSwitch::kNone, false, user, false},
      {ScopeSetting::kUser, ScopeSwitch::kNone, true, user, false},
      {ScopeSetting::kUser, ScopeSwitch::kAllUsers, true, user, false},
      {ScopeSetting::kEither, ScopeSwitch::kNone, true, machine, false},
      {ScopeSetting::kEither, ScopeSwitch::kNone, false, user, false},
      {ScopeSetting::kEither, ScopeSwitch::kCurrentUser, true, user, false},
      {ScopeSetting::kEither, ScopeSwitch::kCurrentUser, false, user, false},
      {ScopeSetting::kEither, ScopeSwitch::kAllUsers, true, machine, false},
      {ScopeSetting::kEither, ScopeSwitch::kAllUsers, false, machine, true},
  };
  // The row index is printed with each failure so the failing table entry can be found.
  int row = 0;
  for (const Case& c : cases) {
    const ScopeDecision decision = DecideInstallScope(c.setting, c.chosen, c.elevated);
    EXPECT_EQ(decision.scope, c.scope) << "row " << row;
    EXPECT_EQ(decision.refused, c.refused) << "row " << row;
    // Every decision, refused or accepted, must carry a non-empty reason.
    EXPECT_STRNE(decision.reason, "") << "row " << row;
    ++row;
  }
}

// A non-empty name is used unchanged. An empty one becomes "app" plus the decimal id with its
// sign, so -5 gives app-5.
TEST(InstallScope, JournalId) {
  EXPECT_EQ(VelInstallJournalId(L"Tessaly", 178), L"Tessaly");
  EXPECT_EQ(VelInstallJournalId(L"", 178), L"app178");
  EXPECT_EQ(VelInstallJournalId(L"", 0), L"app0");
  EXPECT_EQ(VelInstallJournalId(L"", -5), L"app-5");
}
