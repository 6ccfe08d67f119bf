// setuptransaction.cpp - scope, recovery and the install transaction, as the setup program runs them.
#include "setuptransaction.h"

#include <windows.h>

#include "krbaselog.h"
#include "velprocess.h"
#include "velscriptcontract.h"
#include "velscriptengine.h"
#include "velstring.h"
#include "veltransaction.h"

#include <lua.hpp>

static const char* scope_name(VelInstallScope scope) {
  return scope == VelInstallScope::kUser ? "per-user" : "per-machine";
}

// A configured false only: an absent or other value keeps the transaction.
static bool transaction_turned_off(CVelScriptEngine* engine) {
  // The Guard holds the engine while the Lua stack is read directly. The pop below restores the
  // stack.
  const CVelScriptEngine::Guard guard(engine);
  lua_State* L = engine->State();
  lua_getglobal(L, kVelGlobalInstallTransaction);
  // Only a Lua boolean false turns the transaction off. nil, 0 or the string "false" keep it on.
  const bool off = lua_type(L, -1) == LUA_TBOOLEAN && !lua_toboolean(L, -1);
  lua_pop(L, 1);
  return off;
}

// Recovery and Begin both derive the same id from the inner product name and the app id, so a
// journal left by an earlier run is found by the next.
std::wstring SetupJournalId(CVelScriptEngine* engine) {
  return VelInstallJournalId(engine->GetGlobalString(kVelGlobalProductNameInner),
                             engine->GetGlobalNumber(kVelGlobalAppId));
}

ScopeDecision SettleInstallScope(CVelScriptEngine* engine, ScopeSwitch chosen) {
  const std::string text = VelWideToUtf8(engine->GetGlobalString(kVelGlobalInstallScope));
  std::optional<ScopeSetting> setting = ParseScopeSetting(text);
  // An unknown value is logged and treated as per-machine.
  if (!setting) {
    LogInfo("{} \"{}\" is not \"machine\", \"user\" or \"either\": a per-machine install is taken",
            kVelGlobalInstallScope, text);
    setting = ScopeSetting::kMachine;
  }
  const bool elevated = VelProcessIsElevated();
  const ScopeDecision decision = DecideInstallScope(*setting, chosen, elevated);
  // The decided scope is stored here. BeginInstallTransaction later reads it through
  // VelCurrentInstallScope to open the journal in that scope.
  VelSetInstallScope(decision.scope);
  LogInfo("install scope: {} ({}; elevated={})", scope_name(decision.scope), decision.reason, elevated ? 1 : 0);
  return decision;
}

void RefuseWithoutRights(const ScopeDecision& decision, bool silent) {
  // Returns only when the decision was not refused. Otherwise the process ends below with
  // kExitNeedsAdministrator, after a message box unless the run is silent.
  if (!decision.refused) return;
  LogInfo("a per-machine install needs administrator rights and this process has none: exit {}",
          kExitNeedsAdministrator);
  if (!silent)
    MessageBoxW(nullptr, L"为所有用户安装需要管理员权限，请以管理员身份重新运行安装程序！", L"错误",
                MB_ICONERROR);
  VelEndProcess(kExitNeedsAdministrator);
}

void RecoverUnfinishedInstall(CVelScriptEngine* engine) {
  const std::wstring id = SetupJournalId(engine);
  const VelRecovery result = VelRecoverUnfinished(id);
  LogInfo("recovery of {}: {}", VelWideToUtf8(id), VelRecoveryText(result));
}

void BeginInstallTransaction(CVelScriptEngine* engine) {
  // When the transaction is turned off, no journal is opened. CommitInstallTransaction then finds
  // no active transaction and does nothing.
  if (transaction_turned_off(engine)) {
    LogInfo("{} is false: the install runs without its transaction (a failure is not rolled back)",
            kVelGlobalInstallTransaction);
    return;
  }
  const std::wstring id = SetupJournalId(engine);
  if (VelTransactionBegin(id, VelCurrentInstallScope())) {
    LogInfo("install transaction of {} begins ({})", VelWideToUtf8(id), scope_name(VelCurrentInstallScope()));
    return;
  }
  LogInfo("the install journal of {} cannot be written: nothing was changed, exit {}", VelWideToUtf8(id),
          kExitTransactionRefused);
  // A journal that cannot be begun ends the process before any event has changed anything. The
  // message box is shown only to an attended run.
  if (!CVelScriptEngine::IsUnattended())
    MessageBoxW(nullptr, L"安装程序无法记录安装步骤，安装程序将终止！", L"错误", MB_ICONERROR);
  VelEndProcess(kExitTransactionRefused);
}

void CommitInstallTransaction() {
  // A no-op when no transaction is active, for example when it was turned off by configuration.
  if (!VelTransactionActive()) return;
  VelTransactionCommit();
  LogInfo("install transaction committed");
}
