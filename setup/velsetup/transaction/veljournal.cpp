// veljournal.cpp - the install transaction of this process: one journal, the folders and keys it
// made (what is below them needs no record), pauses per thread, begin, commit, rollback, and the
// rollback when the process ends with the transaction open.
#include <windows.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "debugtrace.h"
#include "krbaselog.h"
#include "veljournalfile.h"
#include "velpath.h"
#include "velprocess.h"
#include "veltransaction.h"
#include "velundo.h"

namespace {
constexpr size_t kFileRecordsPerFlush = 256;
// A process-end hook may run while a thread that died holds the lock: it waits this long, then
// leaves the journal to the next start's recovery.
constexpr auto kEndHookLockWait = std::chrono::seconds(10);

struct CoveredKey {
  uint32_t root;
  REGSAM view;
  std::wstring key;
};

struct Transaction {
  std::timed_mutex mutex;
  bool open = false;
  bool cancelled = false;  // a rollback began: nothing may change any more
  VelJournalFile file;
  std::wstring productId;
  std::vector<VelJournalRecord> records;
  std::vector<std::wstring> coveredFolders;
  std::vector<CoveredKey> coveredKeys;
  size_t unflushedFiles = 0;
};

// Never destroyed: a process-end hook may run after static destructors.
Transaction& tx() {
  static Transaction* t = new Transaction;
  return *t;
}

thread_local int t_paused = 0;

enum class Gate { kSkip, kRecord, kFail };
}  // namespace

// ---------------------------------------------------------------- names

static std::wstring normal_path(std::wstring path) {
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0)
    path = L"\\" + path.substr(7);
  else if (path.compare(0, 4, L"\\\\?\\") == 0)
    path = path.substr(4);
  // "." and ".." steps resolved, so a path cannot look covered by a folder it only passes through.
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size > 0) {
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
    if (length > 0 && length < size) path.assign(full.c_str(), length);
  }
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

static std::wstring normal_key(std::wstring key) {
  while (!key.empty() && key.back() == L'\\') key.pop_back();
  while (!key.empty() && key.front() == L'\\') key.erase(0, 1);
  return key;
}

static bool same_text(const std::wstring& a, size_t length, const std::wstring& b) {
  return length <= a.size() && length == b.size() &&
         CompareStringOrdinal(a.c_str(), static_cast<int>(length), b.c_str(), static_cast<int>(length), TRUE) == CSTR_EQUAL;
}

// path is top itself or below it.
static bool is_under(const std::wstring& path, const std::wstring& top) {
  if (!same_text(path, top.size(), top)) return false;
  return path.size() == top.size() || path[top.size()] == L'\\' || top.back() == L'\\';
}

static bool folder_covered(const Transaction& t, const std::wstring& path) {
  for (const std::wstring& top : t.coveredFolders)
    if (is_under(path, top)) return true;
  return false;
}

static bool key_covered(const Transaction& t, uint32_t root, REGSAM view, const std::wstring& key) {
  for (const CoveredKey& c : t.coveredKeys)
    if (c.root == root && c.view == view && is_under(key, c.key)) return true;
  return false;
}

// Where the folders of a path begin: after "C:\" or "\\server\share\".
static size_t first_folder_at(const std::wstring& path) {
  if (path.compare(0, 2, L"\\\\") == 0) {
    const size_t server = path.find(L'\\', 2);
    const size_t share = server == std::wstring::npos ? server : path.find(L'\\', server + 1);
    return share == std::wstring::npos ? path.size() : share + 1;
  }
  return path.size() >= 3 && path[1] == L':' ? 3 : 0;
}

// Only what is surely not there counts as missing: a path that cannot be looked at (access
// denied) is taken as there, so no rollback ever removes something the install did not make.
static bool is_missing_error(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

static bool exists(const std::wstring& path) {
  return GetFileAttributesW(VelLongPath(path).c_str()) != INVALID_FILE_ATTRIBUTES || !is_missing_error(GetLastError());
}

// ---------------------------------------------------------------- the journal

// Which way a journal call goes; the lock is held from here until the record is written.
// A rollback that began stops every change, a paused thread's too.
static Gate gate(Transaction& t) {
  if (t.cancelled) {
    SetLastError(ERROR_CANCELLED);
    return Gate::kFail;
  }
  return t.open && t_paused == 0 ? Gate::kRecord : Gate::kSkip;
}

// The body of a journal call: run under the lock when this thread records; true when it need not
// (no transaction, or paused), false once a rollback began.
template <typename Record>
static bool recording(Record record) {
  Transaction& t = tx();
  std::lock_guard<std::timed_mutex> lock(t.mutex);
  const Gate g = gate(t);
  if (g != Gate::kRecord) return g == Gate::kSkip;
  return record(t);
}

// File-created records are not flushed one by one: after a power loss at most those files stay.
static bool append(Transaction& t, VelJournalRecord record) {
  const bool fileRecord = record.type == VelRecordType::kFileCreated || record.type == VelRecordType::kFolderCreated;
  bool flush = !fileRecord;
  if (fileRecord && ++t.unflushedFiles >= kFileRecordsPerFlush) flush = true;
  if (!t.file.Append(VelEncodeJournalRecord(record), flush)) {
    const DWORD error = GetLastError();
    DebugTrace(L"journal %ls: a record could not be written (%lu)", t.file.Path().c_str(), error);
    SetLastError(error);
    return false;
  }
  if (flush) t.unflushedFiles = 0;
  t.records.push_back(std::move(record));
  return true;
}

static VelJournalRecord make_record(VelRecordType type, const std::wstring& path, const std::wstring& second = L"") {
  VelJournalRecord r;
  r.type = type;
  r.path = path;
  r.second = second;
  return r;
}

static wchar_t hex_digit(unsigned v) { return static_cast<wchar_t>(v < 10 ? L'0' + v : L'a' + v - 10); }

static std::wstring aside_path(const std::wstring& path) {
  for (unsigned i = 0; i <= 0xFFFF; ++i) {
    std::wstring candidate = path + L".~vel";
    for (int shift = 12; shift >= 0; shift -= 4) candidate += hex_digit((i >> shift) & 0xF);
    if (GetFileAttributesW(VelLongPath(candidate).c_str()) == INVALID_FILE_ATTRIBUTES &&
        GetLastError() == ERROR_FILE_NOT_FOUND)
      return candidate;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return std::wstring();
}

// Records the move, then makes it; false (nothing moved) when it cannot be made.
static bool move_aside(Transaction& t, const std::wstring& path) {
  const std::wstring aside = aside_path(path);
  if (aside.empty() || !append(t, make_record(VelRecordType::kFileAside, path, aside))) return false;
  if (MoveFileExW(VelLongPath(path).c_str(), VelLongPath(aside).c_str(), 0)) return true;
  const DWORD error = GetLastError();
  t.records.pop_back();  // nothing to undo or clean up (the record on disk finds no aside either)
  DebugTrace(L"%ls: cannot be moved aside (%lu)", path.c_str(), error);
  SetLastError(error);
  return false;
}

// The topmost missing folder of path is recorded as made: its removal takes every one made
// below it, and it covers what is written there.
static bool record_missing_folder(Transaction& t, const std::wstring& path) {
  const size_t start = first_folder_at(path);
  for (size_t at = start; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != L'\\') continue;
    const std::wstring level = path.substr(0, at);
    if (level.size() <= start || exists(level)) continue;
    if (!append(t, make_record(VelRecordType::kFolderCreated, level))) return false;
    t.coveredFolders.push_back(level);
    return true;
  }
  return true;
}

// A new file: a missing folder above it is made with it (and then covers it).
static bool record_new_file(Transaction& t, const std::wstring& path) {
  const std::wstring parent = VelParentPath(path);
  if (!parent.empty() && parent.size() > first_folder_at(path) && !exists(parent)) return record_missing_folder(t, parent);
  return append(t, make_record(VelRecordType::kFileCreated, path));
}

// ---------------------------------------------------------------- the transaction

bool VelTransactionBegin(const std::wstring& productId, VelInstallScope scope) {
  const VelJournalScope journalScope =
      scope == VelInstallScope::kUser ? VelJournalScope::kUser : VelJournalScope::kMachine;
  const VelJournalScope folder = VelJournalFolderFor(journalScope);
  const std::wstring path = VelJournalPath(folder, productId);
  VelJournalHeader header;
  header.pid = GetCurrentProcessId();
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  header.started = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  header.scope = journalScope;
  header.productId = productId;
  Transaction& t = tx();
  for (int attempt = 0; attempt < 2; ++attempt) {
    {
      std::lock_guard<std::timed_mutex> lock(t.mutex);
      if (t.open) {
        LogInfo("install transaction: one is open already");
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
      }
      if (path.empty() || !VelPrepareJournalFolder(folder)) break;
      if (t.file.Create(path, VelEncodeJournalHeader(header))) {
        t.open = true;
        t.cancelled = false;
        t.productId = productId;
        t.records.clear();
        t.coveredFolders.clear();
        t.coveredKeys.clear();
        t.unflushedFiles = 0;
        LogInfo("install transaction begun, journal {}", path);
        return true;
      }
      if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    // An unfinished install left its journal: it is rolled back first.
    const VelRecovery recovered = VelRecoverUnfinished(productId);
    if (recovered == VelRecovery::kBusy || recovered == VelRecovery::kRefused) {
      SetLastError(ERROR_FILE_EXISTS);
      break;
    }
  }
  const DWORD error = GetLastError();
  LogInfo("install transaction: the journal {} cannot be written ({})", path, error);
  SetLastError(error);
  return false;
}

bool VelTransactionActive() {
  Transaction& t = tx();
  std::lock_guard<std::timed_mutex> lock(t.mutex);
  return t.open;
}

bool VelJournalRecording() { return t_paused == 0 && VelTransactionActive(); }

void VelTransactionCommit() {
  Transaction& t = tx();
  std::lock_guard<std::timed_mutex> lock(t.mutex);
  if (!t.open) return;
  const size_t changes = t.records.size();
  // Once the mark is on disk a recovery finishes the clean-up instead of rolling back. Without it
  // the journal goes first: a recovery must not roll back an install whose old versions are gone
  // (a kill then leaves at most some old versions beside their files).
  const bool marked = append(t, make_record(VelRecordType::kCommit, L""));
  if (!marked) {
    LogInfo("install transaction: the commit mark could not be written ({})", GetLastError());
    t.file.Remove();
  }
  size_t asides = 0;
  for (const VelJournalRecord& r : t.records)
    if (r.type == VelRecordType::kFileAside) {
      VelDiscardAside(r.second);
      ++asides;
    }
  if (marked) t.file.Remove();
  t.open = false;
  LogInfo("install transaction committed: {} changes kept, {} old versions deleted", changes, asides);
  t.records.clear();
}

static void roll_back_locked(Transaction& t, const std::wstring& why) {
  t.cancelled = true;
  LogInfo("install transaction rolling back ({}): {} steps", why, t.records.size());
  size_t failed = 0;
  for (auto r = t.records.rbegin(); r != t.records.rend(); ++r)
    if (!VelUndoRecord(*r)) ++failed;
  if (failed)
    LogInfo("install transaction: rolled back, but {} steps could not be undone", failed);
  else
    LogInfo("install transaction: rolled back, the machine is as before");
  t.file.Remove();
  t.open = false;
  t.records.clear();
}

void VelTransactionRollback(const std::wstring& why) {
  Transaction& t = tx();
  std::lock_guard<std::timed_mutex> lock(t.mutex);
  if (t.open) roll_back_locked(t, why);
}

static void roll_back_at_end() {
  Transaction& t = tx();
  std::unique_lock<std::timed_mutex> lock(t.mutex, std::defer_lock);
  if (!lock.try_lock_for(kEndHookLockWait)) {
    LogInfo("install transaction: busy at the process end; the next start rolls it back");
    return;
  }
  if (!t.open) return;
  roll_back_locked(t, L"the process ends with code " + std::to_wstring(VelProcessEndCode()) +
                          L" before the install finished");
}

void VelTransactionRollBackOnProcessEnd() {
  static std::once_flag once;
  std::call_once(once, [] { VelOnProcessEnd(roll_back_at_end); });
}

// ---------------------------------------------------------------- journaling, before each change

bool VelJournalCovers(const std::wstring& path) {
  Transaction& t = tx();
  std::lock_guard<std::timed_mutex> lock(t.mutex);
  return t.open && folder_covered(t, normal_path(path));
}

bool VelJournalBeforeWriteFile(const std::wstring& rawPath) {
  const std::wstring path = normal_path(rawPath);
  return recording([&](Transaction& t) {
    if (folder_covered(t, path)) return true;
    const DWORD attributes = GetFileAttributesW(VelLongPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return is_missing_error(GetLastError()) && record_new_file(t, path);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;  // not a file: the write itself fails
    return move_aside(t, path);
  });
}

VelJournalRemoval VelJournalRemove(const std::wstring& rawPath) {
  const std::wstring path = normal_path(rawPath);
  Transaction& t = tx();
  std::lock_guard<std::timed_mutex> lock(t.mutex);
  const Gate g = gate(t);
  if (g == Gate::kFail) return VelJournalRemoval::kFailed;
  if (g == Gate::kSkip || folder_covered(t, path) || !exists(path)) return VelJournalRemoval::kNotHandled;
  return move_aside(t, path) ? VelJournalRemoval::kMovedAside : VelJournalRemoval::kFailed;
}

bool VelJournalBeforeCreateFolder(const std::wstring& rawPath) {
  const std::wstring path = normal_path(rawPath);
  return recording([&](Transaction& t) {
    return folder_covered(t, path) || record_missing_folder(t, path);
  });
}

std::wstring VelJournalAsidePath(const std::wstring& path) { return aside_path(normal_path(path)); }

bool VelJournalRecordCreatedFile(const std::wstring& rawPath) {
  const std::wstring path = normal_path(rawPath);
  return recording([&](Transaction& t) {
    return folder_covered(t, path) || record_new_file(t, path);
  });
}

// Kept even below a folder of ours: the commit deletes what is aside.
bool VelJournalRecordAside(const std::wstring& path, const std::wstring& aside) {
  return recording([&](Transaction& t) {
    return append(t, make_record(VelRecordType::kFileAside, normal_path(path), normal_path(aside)));
  });
}

// ---------------------------------------------------------------- the registry

static VelJournalRecord registry_record(VelRecordType type, uint32_t root, REGSAM view, const std::wstring& key) {
  VelJournalRecord r = make_record(type, key);
  r.root = root;
  r.view = static_cast<uint32_t>(view);
  return r;
}

static bool root_code(HKEY root, uint32_t* code) {
  if (VelRegRootCode(root, code)) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// The topmost missing level of key is recorded as made (deleted with its tree on rollback).
static bool record_missing_key(Transaction& t, HKEY root, uint32_t code, REGSAM view, const std::wstring& key) {
  for (size_t at = 1; at <= key.size(); ++at) {
    if (at != key.size() && key[at] != L'\\') continue;
    const std::wstring level = key.substr(0, at);
    if (VelRegKeyExists(root, view, level)) continue;
    if (!append(t, registry_record(VelRecordType::kRegKeyCreated, code, view, level))) return false;
    t.coveredKeys.push_back(CoveredKey{code, view, level});
    return true;
  }
  return true;
}

// The view a key was opened in, named: a recovery may run in a process of the other bitness (a
// product's 64-bit setup after its 32-bit one was killed), where the default view is the other hive.
static REGSAM explicit_view(REGSAM view) {
  if (view & (KEY_WOW64_64KEY | KEY_WOW64_32KEY)) return view & (KEY_WOW64_64KEY | KEY_WOW64_32KEY);
  return sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
}

bool VelJournalBeforeRegValue(HKEY root, REGSAM givenView, const std::wstring& rawKey, const std::wstring& value) {
  const REGSAM view = explicit_view(givenView);
  const std::wstring key = normal_key(rawKey);
  return recording([&](Transaction& t) {
    uint32_t code = 0;
    if (!root_code(root, &code)) return false;
    if (key_covered(t, code, view, key)) return true;
    // Setting a value makes its key: a missing key is recorded as made, which covers the value.
    if (!VelRegKeyExists(root, view, key)) return record_missing_key(t, root, code, view, key);
    VelJournalRecord r = registry_record(VelRecordType::kRegValue, code, view, key);
    r.second = value;
    return VelSaveRegValue(root, view, key, value, &r) && append(t, std::move(r));
  });
}

bool VelJournalBeforeRegKeyCreate(HKEY root, REGSAM givenView, const std::wstring& rawKey) {
  const REGSAM view = explicit_view(givenView);
  const std::wstring key = normal_key(rawKey);
  return recording([&](Transaction& t) {
    uint32_t code = 0;
    if (!root_code(root, &code)) return false;
    return key.empty() || key_covered(t, code, view, key) || record_missing_key(t, root, code, view, key);
  });
}

bool VelJournalBeforeRegKeyDelete(HKEY root, REGSAM givenView, const std::wstring& rawKey) {
  const REGSAM view = explicit_view(givenView);
  const std::wstring key = normal_key(rawKey);
  return recording([&](Transaction& t) {
    uint32_t code = 0;
    if (!root_code(root, &code)) return false;
    if (key.empty()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    if (key_covered(t, code, view, key) || !VelRegKeyExists(root, view, key)) return true;
    VelJournalRecord r = registry_record(VelRecordType::kRegKeyDeleted, code, view, key);
    return VelSaveRegTree(root, view, key, &r.blob) && append(t, std::move(r));
  });
}

// ---------------------------------------------------------------- services, rules, commands

bool VelJournalSaveService(const std::wstring& name) {
  return recording([&](Transaction& t) {
    VelJournalRecord r = make_record(VelRecordType::kService, name);
    return VelSaveService(name, &r) && append(t, std::move(r));
  });
}

bool VelJournalBeforeSecurity(const std::wstring& rawPath) {
  const std::wstring path = normal_path(rawPath);
  return recording([&](Transaction& t) {
    if (folder_covered(t, path) || !exists(path)) return true;
    std::wstring sddl;
    return VelSaveSecurity(path, &sddl) && append(t, make_record(VelRecordType::kSecurity, path, sddl));
  });
}

bool VelJournalOnRollback(const std::wstring& program, const std::wstring& arguments, const std::wstring& verb) {
  return recording([&](Transaction& t) {
    VelJournalRecord r = make_record(VelRecordType::kCommand, program, arguments);
    r.third = verb;
    return append(t, std::move(r));
  });
}

VelJournalPause::VelJournalPause() { ++t_paused; }
VelJournalPause::~VelJournalPause() { --t_paused; }
