// veltransaction.h - the install transaction: what the host changes while an install runs is
// journaled before it is changed, undone backwards when the install fails, kept when it succeeds.
#pragma once
#include <windows.h>

#include <string>

#include "velinstallscope.h"

// ---------------------------------------------------------------- the transaction of this process

// Opens the journal of a product (its file name is productId reduced to letters, digits, ".", "_"
// and "-"): machine scope in "<ProgramData>\Velsetup\Journal" (a folder closed to all but SYSTEM
// and the administrators), user scope in "<LocalAppData>\Velsetup\Journal" (but in the machine
// folder when the process is elevated from a split token); both found through the shell's known
// folders, never through environment variables. False (and a log line) when the journal cannot be
// written: the install must not start then.
bool VelTransactionBegin(const std::wstring& productId, VelInstallScope scope);
bool VelTransactionActive();
// The install succeeded: a commit mark is written, the kept-aside files are deleted (marked for
// deletion at the next restart when locked), the journal is removed.
void VelTransactionCommit();
// The install failed: the journal is replayed backwards, each step logged, then removed. Does
// nothing when no transaction is open.
void VelTransactionRollback(const std::wstring& why);
// Once, at start: a process end (os.exit, a script error, Abort, an internal error, a return from
// main) while the transaction is still open rolls it back before the process goes.
void VelTransactionRollBackOnProcessEnd();

// ---------------------------------------------------------------- recovery after a kill

enum class VelRecovery {
  kNone,            // no journal of this product
  kRolledBack,      // an unfinished install was rolled back
  kCommitFinished,  // a committed install's clean-up was finished
  kBusy,            // a running install owns the journal: left alone
  kRefused,         // the journal is not owned by SYSTEM, the administrators or this user: left alone
  kFailed,          // the journal could not be read or replayed (logged)
};
// Looks in both scopes' journal folders for this product's journal. One whose writer is gone is
// rolled back (or its commit finished); what was done is logged. An elevated process of a split
// token leaves the user folder's journal alone, a process that is not elevated the machine one's.
VelRecovery VelRecoverUnfinished(const std::wstring& productId);
// What a recovery did, for the log.
const char* VelRecoveryText(VelRecovery result);

// ---------------------------------------------------------------- journaling, before each change
// Called by the host functions just before they change the machine. Without an open transaction,
// or inside a VelJournalPause on this thread, they record nothing and return true (kNotHandled).
// false / kFailed: the record could not be written or the old state kept: the change must not be
// made; GetLastError says why.

// Under a folder this transaction created: its removal undoes everything inside, so files and
// folders there need no record of their own.
bool VelJournalCovers(const std::wstring& path);

// A file is about to be created or overwritten at path: a missing file is recorded as created; an
// existing one is moved aside (a free name in the same folder) and recorded. The caller then
// creates the file anew.
bool VelJournalBeforeWriteFile(const std::wstring& path);

enum class VelJournalRemoval {
  kNotHandled,  // nothing journaled (no transaction, paused, or covered): remove it yourself
  kMovedAside,  // the file or folder was moved aside: it is gone from path, the removal is done
  kFailed,      // it could not be moved aside (in use, for instance): nothing changed
};
// A file or a folder (with its tree) is about to be removed.
VelJournalRemoval VelJournalRemove(const std::wstring& path);

// Each missing folder of path, from the top, is recorded as created (removed with its tree on
// rollback).
bool VelJournalBeforeCreateFolder(const std::wstring& path);

// For writers that move a file aside themselves (the extraction writer renames through its folder
// handle): a free name beside path, and the two records. Each is written before its change.
std::wstring VelJournalAsidePath(const std::wstring& path);
bool VelJournalRecordCreatedFile(const std::wstring& path);
bool VelJournalRecordAside(const std::wstring& path, const std::wstring& aside);

// The registry. root is a predefined key (HKEY_LOCAL_MACHINE, ...); view is 0, KEY_WOW64_64KEY or
// KEY_WOW64_32KEY, as the change itself opens the key.
// A value is about to be set or deleted: its old data (or its absence) is restored on rollback.
bool VelJournalBeforeRegValue(HKEY root, REGSAM view, const std::wstring& key, const std::wstring& value);
// A key is about to be created: each missing level is recorded (deleted with its tree on rollback).
bool VelJournalBeforeRegKeyCreate(HKEY root, REGSAM view, const std::wstring& key);
// A key is about to be deleted with its tree: the tree is recorded and rebuilt on rollback.
bool VelJournalBeforeRegKeyDelete(HKEY root, REGSAM view, const std::wstring& key);

// A service's state as it is now (absent; or its configuration and whether it runs) is what a
// rollback restores: called before anything, host or outside program, changes it.
bool VelJournalSaveService(const std::wstring& name);
// A folder's or file's access rules are about to change: the old ones are restored on rollback.
bool VelJournalBeforeSecurity(const std::wstring& path);
// On rollback, run program (an absolute path) with arguments and wait for it; with a verb, open
// path with that shell verb instead ("taskbarunpin", ...). For what outside programs change.
bool VelJournalOnRollback(const std::wstring& program, const std::wstring& arguments,
                          const std::wstring& verb = L"");

// A transaction is open and this thread is not paused: writers that keep extra state for an undo
// (a link beside a moved file) do so only then.
bool VelJournalRecording();

// Changes this thread makes while one is alive are not undone (a script's "keep this" step).
class VelJournalPause {
 public:
  VelJournalPause();
  ~VelJournalPause();
  VelJournalPause(const VelJournalPause&) = delete;
  VelJournalPause& operator=(const VelJournalPause&) = delete;
};
