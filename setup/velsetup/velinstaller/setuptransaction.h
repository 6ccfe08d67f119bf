// setuptransaction.h - the setup program's side of the install transaction: the scope settled at
// start, recovery of an unfinished install, and the transaction around the install events.
#pragma once
#include <string>

#include "commandline.h"
#include "installscope.h"

class CVelScriptEngine;

// The setup program's own exit codes for the install scope (README).
constexpr int kExitTransactionRefused = 1;  // the journal cannot be written: nothing was changed
constexpr int kExitNeedsAdministrator = 12;  // a per-machine install without administrator rights

// The id the product's journal goes by (from the configuration).
std::wstring SetupJournalId(CVelScriptEngine* engine);

// Settles the scope from global_install_scope, the switches and the process's rights, and makes it
// the one the scripts and the journal read (before the scripts' first event); logged.
ScopeDecision SettleInstallScope(CVelScriptEngine* engine, ScopeSwitch chosen);
// A per-machine install without administrator rights ends here with code 12 (logged; a box unless
// nobody is there to read it); anything else returns.
void RefuseWithoutRights(const ScopeDecision& decision, bool silent);

// An install of this product a killed run left unfinished is rolled back (or its commit finished)
// before anything else; logged.
void RecoverUnfinishedInstall(CVelScriptEngine* engine);

// Opens the transaction just before VELSE_BeforeInstall, unless the configuration turned it off
// (global_install_transaction = false). A journal that cannot be written ends the run with code 1
// before any change (logged; a box unless the run is unattended).
void BeginInstallTransaction(CVelScriptEngine* engine);
// The install events ran to their end: the changes are kept.
void CommitInstallTransaction();
