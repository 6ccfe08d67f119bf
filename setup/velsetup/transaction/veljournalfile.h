// veljournalfile.h - the journal's file: where it lives, its protected folder, the writer's
// append and flush, and the recovering reader's open (busy, foreign owner) and removal.
#pragma once
#include <windows.h>

#include <string>

#include "velhandle.h"
#include "veljournalformat.h"

// "<known folder>\Velsetup\Journal" of a scope; empty when the known folder cannot be found.
std::wstring VelJournalFolder(VelJournalScope scope);
// The journal's path: the product id reduced to letters, digits, ".", "_" and "-", + ".journal".
std::wstring VelJournalPath(VelJournalScope scope, const std::wstring& productId);
// The process runs elevated from a split token (UAC): the user's own programs run with fewer
// rights, so nothing they can write may steer it.
bool VelProcessIsSplitElevated();
// Where this process keeps the journal of an install of scope: an elevated process of a split
// token keeps even a per-user install's journal in the machine folder, out of the reach of the
// user's programs without administrator rights.
VelJournalScope VelJournalFolderFor(VelJournalScope installScope);
// Makes the journal folder of a scope (machine: the Velsetup folder closed to all but SYSTEM and
// the administrators, its rules set again when it exists); false with GetLastError set.
bool VelPrepareJournalFolder(VelJournalScope scope);

// The writer's open journal: no other process may write or delete it while it is open.
class VelJournalFile {
 public:
  // A new file (an existing one is not overwritten: ERROR_FILE_EXISTS), the header flushed.
  bool Create(const std::wstring& path, const std::string& header);
  // Every append reaches the file at once (WriteFile); flush also forces it to the disk.
  bool Append(const std::string& bytes, bool flush);
  bool Flush();
  // Closes and deletes the file.
  void Remove();
  bool IsOpen() const { return static_cast<bool>(file_); }
  const std::wstring& Path() const { return path_; }

 private:
  UniqueFileHandle file_;
  std::wstring path_;
  unsigned long long size_ = 0;  // the end of the last whole write
};

enum class VelJournalOpenResult { kOpened, kMissing, kBusy, kRefused, kFailed };
// Opens a journal found on disk for recovery (read, write, delete; shared with no one): kBusy
// while its writer holds it, kRefused when its owner is not SYSTEM, the administrators or this
// process's user, or it is not a plain file. bytes gets its content.
VelJournalOpenResult VelOpenJournalForRecovery(const std::wstring& path, UniqueFileHandle* file, std::string* bytes);
// Deletes the journal open as file (after its replay), then closes it.
bool VelDeleteRecoveredJournal(UniqueFileHandle* file, const std::wstring& path);
