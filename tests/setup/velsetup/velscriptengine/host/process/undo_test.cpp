// undo_test.cpp - the scripts' transaction functions: a step kept from the undo, the install scope, a deleted service.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "scriptcall.h"
#include "scriptrun.h"
#include "velinstallscope.h"

using V = ScriptValues;

// ScriptCall shows numbers bare, strings in double quotes and nil as "nil". A trailing nil is
// still returned as a result, and a function that returns nothing gives an empty list.
TEST(WithoutUndo, GivesBackEveryResultOfTheFunction) {
  const struct {
    const char* call;
    V results;
  } kCases[] = {
      {"Lua_WithoutUndo(function(a, b) return a + b, a .. b, nil end, 2, 3)", {"5", "\"23\"", "nil"}},
      {"Lua_WithoutUndo(function() end)", {}},
      {"Lua_WithoutUndo(string.upper, 'kept')", {"\"KEPT\""}},
  };
  for (const auto& c : kCases) EXPECT_EQ(ScriptCall(c.call), c.results) << c.call;
}

TEST(WithoutUndo, AnErrorInTheFunctionIsRaisedAgainAndJournalingGoesOn) {
  // An uncaught error comes back as a single value that contains "error: " and the original
  // message.
  const V failed = ScriptCall("Lua_WithoutUndo(function() error('step failed') end)");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed[0].find("error: "), std::string::npos) << failed[0];
  EXPECT_NE(failed[0].find("step failed"), std::string::npos) << failed[0];
  // Caught by the script, the error leaves the caller's state as it was.
  EXPECT_EQ(ScriptCall("pcall(Lua_WithoutUndo, function() error({code = 7}) end)"), (V{"false", "table"}));
  // A normal call right after the errors still returns its result.
  EXPECT_EQ(ScriptCall("Lua_WithoutUndo(function() return 1 end)"), V{"1"});
  // An argument that is not a function is reported as an error as well.
  const V notFunction = ScriptCall("Lua_WithoutUndo(42)");
  ASSERT_EQ(notFunction.size(), 1u);
  EXPECT_NE(notFunction[0].find("error: "), std::string::npos) << notFunction[0];
}

TEST(InstallScope, TellsTheSettledScopeAndWhetherTheProcessIsElevated) {
  const std::string elevated = VelProcessIsElevated() ? "true" : "false";
  // Before any VelSetInstallScope call the scope reads "machine". The second value follows the
  // process's elevation and not the scope.
  EXPECT_EQ(ScriptCall("Lua_GetInstallScope()"), (V{"\"machine\"", elevated})) << "machine until settled";
  VelSetInstallScope(VelInstallScope::kUser);
  EXPECT_EQ(ScriptCall("Lua_GetInstallScope()"), (V{"\"user\"", elevated}));
  // Restores machine scope so that later tests in this process start from the same scope as the
  // first check.
  VelSetInstallScope(VelInstallScope::kMachine);
  EXPECT_EQ(ScriptCall("Lua_GetInstallScope()"), (V{"\"machine\"", elevated}));
}

TEST(OnRollback, TakesAnAbsoluteProgramOrASystemProgramByName) {
  // No transaction is open: a valid request records nothing and succeeds.
  const struct {
    const char* call;
    const char* result;
  } kCases[] = {
      {"Lua_OnRollback('sc.exe', 'delete VelNoSuchService')", "true"},
      {"Lua_OnRollback([[C:\\windows\\system32\\cmd.exe]], '/c exit 0')", "true"},
      {"Lua_OnRollback('NoSuchTool.exe', '')", "false"},
      {"Lua_OnRollback([[relative\\tool.exe]], '')", "false"},
  };
  for (const auto& c : kCases) EXPECT_EQ(ScriptCall(c.call), V{c.result}) << c.call;
}

TEST(ServiceDeletion, ScmDeleteStopsAndDeletesARealService) {
  const std::wstring name = UniqueName(L"VelDelSvc");
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr) << GetLastError();
  const std::wstring binary = L"\"" + TestBinDir() + L"velprocsvc.exe\" " + name;
  SC_HANDLE service = CreateServiceW(manager, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                     binary.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(service, nullptr) << GetLastError();
  // The service is started first so that the 'Delete' action must stop it before deleting it.
  ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
  CloseServiceHandle(service);
  const std::string quoted = "'" + Utf8(name) + "'";
  // Lua_SaveService runs before the delete in the same script, and both calls must return true.
  EXPECT_EQ(RunScript("return Lua_SaveService(" + quoted + "), Lua_SCM(" + quoted + ", 'Delete')"),
            (std::vector<std::string>{"true", "true"}));
  // Opening the service by name must fail once it has been deleted.
  SC_HANDLE gone = OpenServiceW(manager, name.c_str(), SERVICE_QUERY_STATUS);
  EXPECT_EQ(gone, nullptr) << "the service is still registered";
  if (gone) CloseServiceHandle(gone);
  // Deleting a service that is already gone still returns true.
  EXPECT_EQ(RunScript("return Lua_SCM(" + quoted + ", 'delete')"), std::vector<std::string>{"true"}) << "gone is done";
  CloseServiceHandle(manager);
}
