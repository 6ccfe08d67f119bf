// velundofiles.cpp - undo of folders and files made or moved aside, the commit's clean-up of
// what was kept aside, and the dispatch of every record to its undo.
#include <windows.h>

#include "debugtrace.h"
#include "krbaselog.h"
#include "veldeletedirectories.h"
#include "velhandle.h"
#include "velpath.h"
#include "velundo.h"

static DWORD attributes_of(const std::wstring& path) { return GetFileAttributesW(VelLongPath(path).c_str()); }

static bool is_folder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A file, a link (removed itself, never followed), or a folder with its tree.
static bool remove_path(const std::wstring& path) {
  const DWORD attributes = attributes_of(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (is_folder(attributes)) {
    VelDeleteDirectories(path);
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    RemoveDirectoryW(VelLongPath(path).c_str());
  } else {
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(VelLongPath(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(VelLongPath(path).c_str());
  }
  return attributes_of(path) == INVALID_FILE_ATTRIBUTES;
}

bool VelUndoFolderCreated(const std::wstring& path) {
  if (attributes_of(path) == INVALID_FILE_ATTRIBUTES) return true;
  const bool removed = remove_path(path);
  if (removed)
    LogInfo("rollback: removed the folder {} and everything in it", path);
  else
    LogInfo("rollback: the folder {} could not be removed entirely", path);
  return removed;
}

bool VelUndoFileCreated(const std::wstring& path) {
  const DWORD attributes = attributes_of(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (is_folder(attributes)) return true;  // a file was recorded; a folder there is not ours
  const bool removed = remove_path(path);
  LogInfo(removed ? "rollback: removed {}" : "rollback: {} could not be removed ({})", path, GetLastError());
  return removed;
}

// Two names of one file: a link kept aside while the original could not be moved after all.
static bool same_file(const std::wstring& a, const std::wstring& b) {
  BY_HANDLE_FILE_INFORMATION info[2] = {};
  const std::wstring* paths[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    const UniqueFileHandle file(CreateFileW(VelLongPath(*paths[i]).c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file || !GetFileInformationByHandle(file.get(), &info[i])) return false;
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

bool VelUndoFileAside(const std::wstring& path, const std::wstring& aside) {
  if (attributes_of(aside) == INVALID_FILE_ATTRIBUTES) return true;  // never moved, or already back
  if (same_file(path, aside)) {
    // The old version never left its place (it is in use): only the extra name goes.
    DeleteFileW(VelLongPath(aside).c_str());
    LogInfo("rollback: {} stayed in place", path);
    return attributes_of(aside) == INVALID_FILE_ATTRIBUTES;
  }
  if (!remove_path(path)) {
    LogInfo("rollback: {} is in the way of its old version and could not be removed ({})", path, GetLastError());
    return false;
  }
  if (!MoveFileExW(VelLongPath(aside).c_str(), VelLongPath(path).c_str(), 0)) {
    LogInfo("rollback: the old version of {} could not be put back ({})", path, GetLastError());
    return false;
  }
  LogInfo("rollback: put back the old version of {}", path);
  return true;
}

void VelDiscardAside(const std::wstring& aside) {
  // Most are plain files nobody holds: one call each (an upgrade discards thousands).
  if (DeleteFileW(VelLongPath(aside).c_str())) return;
  const DWORD attributes = attributes_of(aside);
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (is_folder(attributes)) {
    VelDeleteDirectoriesEx(aside, [](const std::wstring& file, DWORD) {
      MoveFileExW(VelLongPath(file).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    });
  }
  if (remove_path(aside)) return;
  // Locked (a running program, for instance): gone at the next restart.
  if (!MoveFileExW(VelLongPath(aside).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
    DebugTrace(L"%ls: cannot be deleted, nor at restart (%lu)", aside.c_str(), GetLastError());
  else
    LogInfo("{} is in use: it is deleted at the next restart", aside);
}

bool VelUndoRecord(const VelJournalRecord& r) {
  switch (r.type) {
    case VelRecordType::kFolderCreated: return VelUndoFolderCreated(r.path);
    case VelRecordType::kFileCreated: return VelUndoFileCreated(r.path);
    case VelRecordType::kFileAside: return VelUndoFileAside(r.path, r.second);
    case VelRecordType::kRegKeyCreated: return VelUndoRegKeyCreated(r);
    case VelRecordType::kRegValue: return VelUndoRegValue(r);
    case VelRecordType::kRegKeyDeleted: return VelUndoRegKeyDeleted(r);
    case VelRecordType::kCommand: return VelUndoCommand(r);
    case VelRecordType::kService: return VelUndoService(r);
    case VelRecordType::kSecurity: return VelUndoSecurity(r.path, r.second);
    case VelRecordType::kCommit: return true;
  }
  return true;
}
