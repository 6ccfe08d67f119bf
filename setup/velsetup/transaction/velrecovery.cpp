// velrecovery.cpp - the journal an install left when it was killed: rolled back (or its commit's
// clean-up finished) by the next start of a setup or uninstaller of the product.
#include <windows.h>

#include "krbaselog.h"
#include "velhandle.h"
#include "velinstallscope.h"
#include "veljournalfile.h"
#include "veltransaction.h"
#include "velundo.h"

static const char* status_name(VelJournalStatus status) {
  switch (status) {
    case VelJournalStatus::kOk: return "whole";
    case VelJournalStatus::kBadHeader: return "a bad header";
    case VelJournalStatus::kBadVersion: return "an unknown version";
    case VelJournalStatus::kTornRecord: return "a torn record";
    case VelJournalStatus::kBadChecksum: return "a bad checksum";
    case VelJournalStatus::kOversize: return "an oversized record";
    case VelJournalStatus::kUnknownType: return "an unknown record type";
    case VelJournalStatus::kBadFields: return "a malformed record";
  }
  return "?";
}

// A journal read in full: undone backwards, or (ending in the commit mark) its asides deleted.
static VelRecovery replay(const VelJournalContents& contents) {
  const std::vector<VelJournalRecord>& records = contents.records;
  if (!records.empty() && records.back().type == VelRecordType::kCommit) {
    for (const VelJournalRecord& r : records)
      if (r.type == VelRecordType::kFileAside) VelDiscardAside(r.second);
    LogInfo("recovery: the committed install of pid {} is finished (old versions deleted)", contents.header.pid);
    return VelRecovery::kCommitFinished;
  }
  LogInfo("recovery: rolling back the unfinished install of pid {}: {} steps", contents.header.pid, records.size());
  size_t failed = 0;
  for (auto r = records.rbegin(); r != records.rend(); ++r)
    if (!VelUndoRecord(*r)) ++failed;
  if (failed == 0) return VelRecovery::kRolledBack;
  LogInfo("recovery: {} steps could not be undone", failed);
  return VelRecovery::kFailed;
}

static bool may_be_there(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES || GetLastError() == ERROR_ACCESS_DENIED;
}

// An elevated process of a split token (UAC) does not replay a journal in the user's own folder:
// the user's programs without administrator rights could have written it, and its records would
// act with rights they do not have (its own journals are in the machine folder). A process
// without administrator rights cannot replay the machine folder's. Each is left to the other.
static bool left_to_another_run(VelJournalScope folder, const std::wstring& path) {
  const bool userFolderElevated = folder == VelJournalScope::kUser && VelProcessIsSplitElevated();
  const bool machineFolderLimited = folder == VelJournalScope::kMachine && !VelProcessIsElevated();
  if (!userFolderElevated && !machineFolderLimited) return false;
  if (may_be_there(path))
    LogInfo(userFolderElevated ? "recovery: {} is in the user's own folder: left to a run without administrator rights"
                               : "recovery: {} needs administrator rights: left to an elevated run",
            path);
  return true;
}

static VelRecovery recover_file(VelJournalScope folder, const std::wstring& path) {
  if (left_to_another_run(folder, path)) return VelRecovery::kNone;
  UniqueFileHandle file;
  std::string bytes;
  switch (VelOpenJournalForRecovery(path, &file, &bytes)) {
    case VelJournalOpenResult::kOpened: break;
    case VelJournalOpenResult::kMissing: return VelRecovery::kNone;
    case VelJournalOpenResult::kBusy:
      LogInfo("recovery: the journal {} belongs to a running install: left alone", path);
      return VelRecovery::kBusy;
    case VelJournalOpenResult::kRefused:
      LogInfo("recovery: the journal {} is not owned by SYSTEM, the administrators or this user: left alone", path);
      return VelRecovery::kRefused;
    case VelJournalOpenResult::kFailed:
      LogInfo("recovery: the journal {} cannot be opened ({})", path, GetLastError());
      return VelRecovery::kFailed;
  }
  VelJournalContents contents;
  const VelJournalParse parse =
      VelDecodeJournal(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &contents);
  if (parse.status == VelJournalStatus::kBadVersion) {
    LogInfo("recovery: the journal {} has a format this program does not know: left alone", path);
    return VelRecovery::kFailed;
  }
  // A bad header is one cut short: no record follows it, so nothing was changed.
  if (parse.status != VelJournalStatus::kOk)
    LogInfo("recovery: the journal {} ends at byte {} with {}", path, parse.offset, status_name(parse.status));
  const VelRecovery result = replay(contents);
  if (!VelDeleteRecoveredJournal(&file, path)) LogInfo("recovery: the journal {} could not be deleted", path);
  return result;
}

// The more telling of two outcomes (one per scope).
static int weight(VelRecovery r) {
  switch (r) {
    case VelRecovery::kNone: return 0;
    case VelRecovery::kCommitFinished: return 1;
    case VelRecovery::kRolledBack: return 2;
    case VelRecovery::kFailed: return 3;
    case VelRecovery::kRefused: return 4;
    case VelRecovery::kBusy: return 5;
  }
  return 0;
}

VelRecovery VelRecoverUnfinished(const std::wstring& productId) {
  VelRecovery result = VelRecovery::kNone;
  for (VelJournalScope scope : {VelJournalScope::kMachine, VelJournalScope::kUser}) {
    const std::wstring path = VelJournalPath(scope, productId);
    if (path.empty()) continue;
    const VelRecovery one = recover_file(scope, path);
    if (weight(one) > weight(result)) result = one;
  }
  return result;
}

const char* VelRecoveryText(VelRecovery result) {
  switch (result) {
    case VelRecovery::kNone: return "no unfinished install";
    case VelRecovery::kRolledBack: return "rolled back an unfinished install";
    case VelRecovery::kCommitFinished: return "finished the clean-up of a completed install";
    case VelRecovery::kBusy: return "an install running now owns the journal: left alone";
    case VelRecovery::kRefused: return "the journal's owner is not trusted: left alone";
    case VelRecovery::kFailed: return "the unfinished install could not be rolled back";
  }
  return "?";
}
