// velnoreparse.h - names below a folder opened one step at a time, never through a reparse point.
#pragma once
#include <windows.h>

#include <string>

#include "velhandle.h"

// Why: an elevated installer that writes or deletes below a folder other users could write into
// must not be led elsewhere by a junction, symbolic link or mount point planted there. Each step
// is opened relative to the handle of the step above it, without following it, and checked.

// The error for a step that turned out to be a reparse point.
constexpr DWORD kVelReparseRefused = ERROR_REPARSE_ATTRIBUTE_CONFLICT;
// What a folder step is opened for: a relative open below it needs no right on it, and rights
// that sharing checks cover (traverse, list) would fail on a folder another program holds.
constexpr ACCESS_MASK kVelFolderStepAccess = FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// The decision over what the file system reports of an object opened without following it:
// true when it may be entered or written as a plain folder or file.
bool VelIsPlainObject(DWORD attributes);
// The other half, for systems that follow a link even when asked not to (Wine follows a Unix
// symbolic link inside its drives and reports a plain folder): true when the final path of what
// was opened (the object name the system keeps for the handle, as GetFinalPathNameByHandleW reads
// it) is the final path of its folder, "\" and the name asked for, compared without regard to case.
bool VelIsFinalPathOfStep(const std::wstring& folderFinal, const std::wstring& name, const std::wstring& final);

// How one name is opened relative to a folder handle (NtCreateFile's terms).
struct VelRelativeOpen {
  ACCESS_MASK access;
  ULONG share;
  ULONG disposition;  // FILE_OPEN, FILE_OPEN_IF, FILE_OVERWRITE_IF ...
  ULONG options;      // FILE_DIRECTORY_FILE, FILE_NON_DIRECTORY_FILE ...
  bool allowReparse;  // the link itself may be opened (to delete it), never what it points to
};

// One name (no separator) relative to folder, the name itself never followed; a reparse point is
// refused with kVelReparseRefused unless how.allowReparse. INVALID_HANDLE_VALUE with *error set;
// *created (optional) tells whether the call made the object.
HANDLE VelOpenRelative(HANDLE folder, const std::wstring& name, const VelRelativeOpen& how, DWORD* error,
                       bool* created = nullptr);

// The folder chosen as the root, opened for relative opens (the root itself is taken as given).
UniqueFileHandle VelOpenRootFolder(const std::wstring& root);
// The folder at relative ("a\b\c", "" for root itself) below root, each step opened (create: made
// when missing) and checked in turn; invalid with *error set when a step fails or is a reparse point.
UniqueFileHandle VelOpenFolderBelow(HANDLE root, const std::wstring& relative, bool create, DWORD* error);
// Deletes the file (or, folder: the empty folder) at relative below root; a read-only file loses
// the flag first; a link there is removed itself. 0, ERROR_FILE_NOT_FOUND when it is not there
// (as a file of that kind), or the error.
DWORD VelDeleteBelow(HANDLE root, const std::wstring& relative, bool folder);
// Deletes the file named name in the folder open as folder (same rules).
DWORD VelDeleteInFolder(HANDLE folder, const std::wstring& name, bool isFolder);
