// velhostfiles.cpp - host functions that create, copy, move, rename and delete files and folders.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <lua.hpp>

#include <string>

#include "debugtrace.h"
#include "krbaselog.h"
#include "veldeletedirectories.h"
#include "velpath.h"
#include "velprocess.h"
#include "velhandle.h"
#include "velhostfiles.h"
#include "velluaarg.h"
#include "velluacallback.h"
#include "velscriptengine.h"
#include "veltransaction.h"

// The user pressed Abort in the "cannot delete" box: the install did not finish, so a parent
// must not read the exit as success.
constexpr UINT kDeleteAbortExitCode = 3;

// The shell's file operations and folder creation work on classic-length paths only; longer
// paths go through the long-path forms of the file APIs instead.
constexpr size_t kShellPathLimit = MAX_PATH - 12;

constexpr FILEOP_FLAGS kCopyFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR;
constexpr FILEOP_FLAGS kQuietFlags = kCopyFlags | FOF_NOERRORUI;
constexpr FILEOP_FLAGS kAskingDeleteFlags = FOF_SILENT | FOF_NOCONFIRMATION;

static std::wstring expanded_arg(lua_State* L, int idx) { return VelExpandEnv(VelArgWide(L, idx)); }

static DWORD attributes_of(const std::wstring& path) {
  if (path.empty()) return INVALID_FILE_ATTRIBUTES;
  return GetFileAttributesW(VelLongPath(path).c_str());
}

static bool is_folder(const std::wstring& path) {
  const DWORD attrs = attributes_of(path);
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

static bool fits_shell(const std::wstring& path) { return path.size() < kShellPathLimit; }

static void trace_missing(const wchar_t* function, const std::wstring& path) {
  DebugTrace(L"Fun:%s, Description:%s it's not exists!\r\n", function, path.c_str());
}

static void trace_not_journaled(const wchar_t* function, const std::wstring& path) {
  DebugTrace(L"Fun:%s, Description:%s cannot be journaled (%u), left unchanged!\r\n", function, path.c_str(),
             (unsigned)GetLastError());
}

static void trace_too_long(const wchar_t* function, const std::wstring& path) {
  DebugTrace(L"Fun:%s, Description:%s is too long for a shell operation!\r\n", function, path.c_str());
}

// One SHFileOperationW on single paths; returns the shell's result (0 = success).
static int shell_operation(UINT op, const std::wstring& from, const std::wstring& to, FILEOP_FLAGS flags) {
  // Path lists end with two zero characters: the string's own terminator is the second.
  std::wstring fromList = from + L'\0';
  std::wstring toList = to + L'\0';
  SHFILEOPSTRUCTW op_info = {};
  op_info.wFunc = op;
  op_info.pFrom = fromList.c_str();
  op_info.pTo = to.empty() ? nullptr : toList.c_str();
  // Unattended, the shell's own error boxes are off too.
  op_info.fFlags = static_cast<FILEOP_FLAGS>(flags | (CVelScriptEngine::IsUnattended() ? FOF_NOERRORUI : 0));
  return SHFileOperationW(&op_info);
}

static bool has_wildcard(const std::wstring& path) { return path.find_first_of(L"*?") != std::wstring::npos; }

// Deletes a file or a whole folder; 0 when the path is gone afterwards, else an error code.
// Folders and patterns go through VelDeleteDirectories, which removes a junction or a
// folder link instead of entering it; whether the shell's operation follows one is its own affair.
static int delete_path(const std::wstring& path, FILEOP_FLAGS flags) {
  int result = 0;
  if (is_folder(path) || has_wildcard(path)) {
    VelDeleteDirectories(path);
  } else if (fits_shell(path)) {
    result = shell_operation(FO_DELETE, path, std::wstring(), flags);
  } else {
    const std::wstring longPath = VelLongPath(path);
    const DWORD attrs = GetFileAttributesW(longPath.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY))
      SetFileAttributesW(longPath.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY);
    if (!DeleteFileW(longPath.c_str())) result = (int)GetLastError();
  }
  // Whatever was reported, something still there is a failed deletion.
  if (result == 0 && VelPathExists(path)) result = ERROR_ACCESS_DENIED;
  return result;
}

// Creates a folder and its missing parents one level at a time (long-path form).
static void create_folders(const std::wstring& path) {
  for (size_t pos = path.find_first_of(L"\\/", 3); pos != std::wstring::npos;
       pos = path.find_first_of(L"\\/", pos + 1))
    CreateDirectoryW(VelLongPath(path.substr(0, pos)).c_str(), nullptr);
  CreateDirectoryW(VelLongPath(path).c_str(), nullptr);
}

int Lua_CreateDirectory(lua_State* L) {
  const std::wstring path = expanded_arg(L, 1);
  if (is_folder(path)) {
    lua_pushboolean(L, 1);
    return 1;
  }
  if (!VelJournalBeforeCreateFolder(path)) {
    trace_not_journaled(L"Lua_CreateDirectory", path);
    lua_pushboolean(L, 0);
    return 1;
  }
  if (fits_shell(path))
    SHCreateDirectory(nullptr, path.c_str());
  else
    create_folders(path);
  const bool created = is_folder(path);
  if (created)
    DebugTrace(L"Create Directory %s!\r\n", path.c_str());
  else
    trace_missing(L"Lua_CreateDirectory", path);
  lua_pushboolean(L, created);
  return 1;
}

// ---------------------------------------------------------------- journaled writes and removals

// Records what writing source's copy at target changes: a missing target folder once (its removal
// undoes the tree), else each file that will be created or replaced.
static bool journal_tree_write(const std::wstring& source, const std::wstring& target) {
  if (!is_folder(source)) {
    const std::wstring parent = VelParentPath(target);
    if (!parent.empty() && !is_folder(parent) && !VelJournalBeforeCreateFolder(parent)) return false;
    return VelJournalBeforeWriteFile(target);
  }
  if (!VelPathExists(target)) return VelJournalBeforeCreateFolder(target);
  WIN32_FIND_DATAW found;
  UniqueFindHandle search(FindFirstFileW(VelLongPath(VelJoinPath(source, L"*")).c_str(), &found));
  if (!search) return true;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (!journal_tree_write(VelJoinPath(source, name), VelJoinPath(target, name))) return false;
  } while (FindNextFileW(search.get(), &found));
  return true;
}

// Removes a file or a folder's tree: moved aside when the transaction keeps it for an undo, else
// deleted as before. 0 when it is gone, else an error code (nothing changed when journaling failed).
static int remove_path(const std::wstring& path, FILEOP_FLAGS flags) {
  switch (VelJournalRemove(path)) {
    case VelJournalRemoval::kMovedAside: return 0;
    case VelJournalRemoval::kFailed: {
      const DWORD error = GetLastError();
      trace_not_journaled(L"remove", path);
      return error ? static_cast<int>(error) : ERROR_ACCESS_DENIED;
    }
    case VelJournalRemoval::kNotHandled: break;
  }
  return delete_path(path, flags);
}

// A copy, move or rename writes here: into an existing folder under the source's own name.
static std::wstring transfer_target(const std::wstring& from, const std::wstring& to) {
  if (!is_folder(to)) return to;
  const size_t cut = from.find_last_of(L"\\/");
  return VelJoinPath(to, cut == std::wstring::npos ? from : from.substr(cut + 1));
}

// A file moved under a transaction: a second name for it (a hard link, same volume) is kept aside
// and recorded, so a rollback finds it at its old place even when it is in use; the move itself
// stays one rename. False when no link can be made (another volume, a folder, FAT).
// A read-only file is copied instead: the flag belongs to the file, and clearing it to delete one
// name would clear it for the other.
static bool move_keeping_link(const std::wstring& from, const std::wstring& to) {
  const DWORD attrs = attributes_of(from);
  if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) return false;
  if (VelJournalCovers(from)) return MoveFileExW(VelLongPath(from).c_str(), VelLongPath(to).c_str(),
                                                 MOVEFILE_REPLACE_EXISTING) != 0;
  const std::wstring aside = VelJournalAsidePath(from);
  if (aside.empty() || !VelJournalRecordAside(from, aside)) return false;
  if (!CreateHardLinkW(VelLongPath(aside).c_str(), VelLongPath(from).c_str(), nullptr)) return false;
  if (MoveFileExW(VelLongPath(from).c_str(), VelLongPath(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  DeleteFileW(VelLongPath(aside).c_str());
  return false;
}

// A file held open without delete sharing can neither move nor lose a name: checked before a link
// is made for it, which could not be taken away again while the file is held.
static DWORD file_move_blocked(const std::wstring& path) {
  const DWORD attrs = attributes_of(path);
  if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_SUCCESS;
  const UniqueFileHandle file(CreateFileW(VelLongPath(path).c_str(), DELETE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  return file ? ERROR_SUCCESS : GetLastError();
}

// A move under a transaction: the target journaled, then the file moved with its link kept aside,
// or else copied and the source removed through the journal.
static int journaled_move(const std::wstring& from, const std::wstring& to, FILEOP_FLAGS flags) {
  if (const DWORD blocked = file_move_blocked(from)) return static_cast<int>(blocked);
  const std::wstring target = transfer_target(from, to);
  if (!journal_tree_write(from, target)) {
    trace_not_journaled(L"move", target);
    return ERROR_CANCELLED;
  }
  if (move_keeping_link(from, target)) return 0;
  const int copied = fits_shell(from) && fits_shell(to)
                         ? shell_operation(FO_COPY, from, to, flags)
                         : (CopyFileW(VelLongPath(from).c_str(), VelLongPath(target).c_str(), FALSE)
                                ? 0
                                : static_cast<int>(GetLastError()));
  return copied != 0 ? copied : remove_path(from, flags);
}

// ---------------------------------------------------------------- copy, move, rename

struct ShellTransfer {
  const wchar_t* function;
  const wchar_t* verb;
  UINT operation;
  FILEOP_FLAGS flags;
};

static int transfer(const ShellTransfer& how, const std::wstring& from, const std::wstring& to) {
  if (how.operation == FO_MOVE && VelJournalRecording()) return journaled_move(from, to, how.flags);
  if (!journal_tree_write(from, transfer_target(from, to))) {
    trace_not_journaled(how.function, to);
    return ERROR_CANCELLED;
  }
  return shell_operation(how.operation, from, to, how.flags);
}

static int shell_transfer(lua_State* L, const ShellTransfer& how) {
  const std::wstring from = expanded_arg(L, 1);
  const std::wstring to = expanded_arg(L, 2);
  if (!VelPathExists(from)) {
    trace_missing(how.function, from);
    lua_pushboolean(L, 0);
    return 1;
  }
  if (!fits_shell(from) || !fits_shell(to)) {
    trace_too_long(how.function, fits_shell(from) ? to : from);
    lua_pushboolean(L, 0);
    return 1;
  }
  const int result = transfer(how, from, to);
  if (result != 0) {
    DebugTrace(L"%s %s to %s failed!", how.verb, from.c_str(), to.c_str());
    DebugTrace(L"SHFileOperation error code : %#x\r\n", result);
  } else {
    DebugTrace(L"%s %s to %s !", how.verb, from.c_str(), to.c_str());
  }
  lua_pushboolean(L, result == 0);
  return 1;
}

int Lua_CopyFile(lua_State* L) {
  return shell_transfer(L, {L"Lua_CopyFile", L"Copy", FO_COPY, kCopyFlags});
}

int Lua_MoveFile(lua_State* L) {
  return shell_transfer(L, {L"Lua_MoveFile", L"Move", FO_MOVE, kQuietFlags});
}

// A rename onto an existing folder fails, as MoveFileEx does, before anything is journaled.
static bool rename_path(const std::wstring& from, const std::wstring& to) {
  if (!VelJournalRecording())  // nothing is recorded then, but a rollback under way refuses
    return journal_tree_write(from, to) &&
           MoveFileExW(VelLongPath(from).c_str(), VelLongPath(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  if (is_folder(to)) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return false;
  }
  return journaled_move(from, to, kQuietFlags) == 0;
}

int Lua_RenameFile(lua_State* L) {
  const std::wstring from = expanded_arg(L, 1);
  const std::wstring to = expanded_arg(L, 2);
  if (!VelPathExists(from)) {
    trace_missing(L"Lua_RenameFile", from);
    lua_pushboolean(L, 0);
    return 1;
  }
  const bool moved = rename_path(from, to);
  DebugTrace(moved ? L"MoveFile %s to %s !" : L"MoveFile %s to %s failed!", from.c_str(), to.c_str());
  lua_pushboolean(L, moved);
  return 1;
}

// Asks whether to retry a deletion that failed; Abort ends the process here. Unattended, no box:
// the question is logged and its default, Abort, taken.
static int ask_about_failed_delete(const std::wstring& path) {
  const std::wstring text = L"无法删除\"" + path +
                            L"\"，可能是被占用，请关闭占用程序后点击重试或者点击忽略在卸载完成之后手动删除！";
  if (CVelScriptEngine::IsUnattended()) {
    LogInfo("cannot delete {} (unattended: abort, exit {}): {}", path, kDeleteAbortExitCode, text);
    DebugTrace(L"cannot delete %s (unattended: abort)\r\n", path.c_str());
    VelEndProcess(kDeleteAbortExitCode);
  }
  const int answer = MessageBoxW(nullptr, text.c_str(), L"提示", MB_ICONQUESTION | MB_ABORTRETRYIGNORE);
  if (answer == IDABORT) VelEndProcess(kDeleteAbortExitCode);
  return answer;
}

int Lua_DeleteFile(lua_State* L) {
  const std::wstring path = expanded_arg(L, 1);
  for (;;) {
    if (!VelPathExists(path)) break;
    const int result = remove_path(path, kAskingDeleteFlags);
    if (result == 0) break;
    const int answer = ask_about_failed_delete(path);
    if (answer == IDRETRY) continue;
    DebugTrace(L"Delete %s failed!\r\n", path.c_str());
    DebugTrace(L"SHFileOperation error code : %#x\r\n", result);
    lua_pushboolean(L, answer == IDIGNORE);
    return 1;
  }
  lua_pushboolean(L, 1);
  return 1;
}

int Lua_DeleteFileEx(lua_State* L) {
  const std::wstring path = expanded_arg(L, 1);
  lua_pushboolean(L, !VelPathExists(path) || remove_path(path, kQuietFlags) == 0);
  return 1;
}

// Reports a file that could not be deleted to the script's callback.
static void report_failure(lua_State* L, const VelLuaCallback& callback, const std::wstring& path, DWORD error) {
  VelPushWide(L, path);
  lua_pushnumber(L, (lua_Number)error);
  callback.Call(2, 0);
}

static int delete_recursive(lua_State* L, const VelLuaCallback* callback) {
  const std::wstring path = expanded_arg(L, 1);
  if (!VelPathExists(path)) {
    lua_pushboolean(L, 1);
    return 1;
  }
  switch (VelJournalRemove(path)) {
    case VelJournalRemoval::kMovedAside: return 0;
    case VelJournalRemoval::kFailed:
      // Kept whole: a partial deletion could not be undone.
    {
      const DWORD error = GetLastError();
      trace_not_journaled(L"Lua_DelFileRecursive", path);
      if (callback) report_failure(L, *callback, path, error ? error : ERROR_CANCELLED);
      return 0;
    }
    case VelJournalRemoval::kNotHandled: break;
  }
  if (is_folder(path)) {
    DebugTrace(L"PathIsDirectoryW");
    if (callback)
      VelDeleteDirectoriesEx(
          path, [&](const std::wstring& file, DWORD error) { report_failure(L, *callback, file, error); });
    else
      VelDeleteDirectories(path);
  } else {
    DebugTrace(L"Path is file!");
    if (!DeleteFileW(VelLongPath(path).c_str()) && callback) report_failure(L, *callback, path, GetLastError());
  }
  return 0;
}

int Lua_DelFileRecursive(lua_State* L) {
  DebugTrace(L"Lua_DelFileRecursive");
  return delete_recursive(L, nullptr);
}

int Lua_DelFileRecursiveEx(lua_State* L) {
  DebugTrace(L"Lua_DelFileRecursiveEx");
  const int last = lua_gettop(L);
  if (last == 0 || !lua_isfunction(L, last)) return delete_recursive(L, nullptr);
  const VelLuaCallback callback(L, last);
  return delete_recursive(L, &callback);
}

int Lua_DeleteFileAfterReboot(lua_State* L) {
  DebugTrace(L"Lua_DeleteFileAfterReboot");
  const std::wstring path = expanded_arg(L, 1);
  const bool ok =
      !VelPathExists(path) || MoveFileExW(VelLongPath(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  lua_pushboolean(L, ok);
  return 1;
}
