// veltransaction.cpp - placeholder: nothing is journaled yet (the journal replaces this file).
#include "veltransaction.h"

// Answers success without opening any journal, so the install goes ahead; VelTransactionActive
// below still answers false, so nothing treats a transaction as open.
bool VelTransactionBegin(const std::wstring&, VelInstallScope) { return true; }
bool VelTransactionActive() { return false; }
void VelTransactionCommit() {}
void VelTransactionRollback(const std::wstring&) {}
void VelTransactionRollBackOnProcessEnd() {}
// No journal is ever looked for, so each product reports kNone and no recovery runs.
VelRecovery VelRecoverUnfinished(const std::wstring&) { return VelRecovery::kNone; }
bool VelJournalCovers(const std::wstring&) { return false; }
// Each before-change hook answers true, so its caller makes the change with no record kept;
// VelJournalRemove answers kNotHandled, which leaves the removal itself to the caller.
bool VelJournalBeforeWriteFile(const std::wstring&) { return true; }
VelJournalRemoval VelJournalRemove(const std::wstring&) { return VelJournalRemoval::kNotHandled; }
bool VelJournalBeforeCreateFolder(const std::wstring&) { return true; }
// The aside name is path plus ".old" (C:\app\a.dll gives C:\app\a.dll.old), with no check that the
// name is free.
std::wstring VelJournalAsidePath(const std::wstring& path) { return path + L".old"; }
bool VelJournalRecordCreatedFile(const std::wstring&) { return true; }
bool VelJournalRecordAside(const std::wstring&, const std::wstring&) { return true; }
bool VelJournalBeforeRegValue(HKEY, REGSAM, const std::wstring&, const std::wstring&) { return true; }
bool VelJournalBeforeRegKeyCreate(HKEY, REGSAM, const std::wstring&) { return true; }
bool VelJournalBeforeRegKeyDelete(HKEY, REGSAM, const std::wstring&) { return true; }
bool VelJournalSaveService(const std::wstring&) { return true; }
bool VelJournalBeforeSecurity(const std::wstring&) { return true; }
bool VelJournalOnRollback(const std::wstring&, const std::wstring&, const std::wstring&) { return true; }
// The pause holds no state, so constructing one changes nothing.
VelJournalPause::VelJournalPause() {}
VelJournalPause::~VelJournalPause() {}
