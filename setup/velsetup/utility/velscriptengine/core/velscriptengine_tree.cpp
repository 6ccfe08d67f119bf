// velscriptengine_tree.cpp - the engine's recursive folder deletion.
#include <windows.h>

#include "debugtrace.h"
#include "velpath.h"
#include "velscriptengine.h"

// Goes through VelLongPath so that paths beyond the classic length limit still resolve; a path
// that does not exist gives INVALID_FILE_ATTRIBUTES.
static DWORD attributes_of(const std::wstring& path) {
  return GetFileAttributesW(VelLongPath(path).c_str());
}

static bool is_folder(DWORD attrs) {
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// Leaves a folder the process stands in, so that it can be removed.
static void step_out_of_directory(const std::wstring& folder) {
  std::wstring current = VelCurrentDirectory();
  // Only an exact string match counts, so a current directory deeper inside the folder, or spelled
  // differently, is left as it is.
  if (current == folder) SetCurrentDirectoryW(VelParentPath(current).c_str());
}

// A path that is not a folder becomes the search pattern itself, so a file, or a wildcard such as
// "C:\t\*.log", deletes what matches in its parent and nothing else; a missing path finds nothing
// and does nothing.
static void delete_tree(const std::wstring& path, const VELScriptEngine::DeleteFailure* onFailure) {
  const DWORD own = attributes_of(path);
  const bool folder = is_folder(own);
  // A link given as the root is removed as a link, and the contents of its target stay.
  if (folder && (own & FILE_ATTRIBUTE_REPARSE_POINT)) {
    RemoveDirectoryW(VelLongPath(path).c_str());
    return;
  }
  const std::wstring pattern = folder ? VelJoinPath(path, L"*.*") : path;
  const std::wstring parent = folder ? path : VelParentPath(path);
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(VelLongPath(pattern).c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring full = VelJoinPath(parent, name);
      const DWORD attrs = found.dwFileAttributes;
      if ((attrs & FILE_ATTRIBUTE_DIRECTORY) && (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // A junction or folder link: remove the link, never what it points to.
        RemoveDirectoryW(VelLongPath(full).c_str());
      } else if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
        delete_tree(full, onFailure);
      } else {
        // DeleteFileW refuses read-only files, so that bit is dropped first.
        if (attrs & FILE_ATTRIBUTE_READONLY)
          SetFileAttributesW(VelLongPath(full).c_str(), FILE_ATTRIBUTE_NORMAL);
        // Only failed file deletions reach onFailure, with the error of that DeleteFileW call;
        // failed folder removals go unreported.
        if (!DeleteFileW(VelLongPath(full).c_str()) && onFailure && *onFailure)
          (*onFailure)(full, GetLastError());
      }
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  // Runs after the contents, because RemoveDirectoryW only removes an empty folder; a file left
  // behind keeps the folder too.
  if (folder) {
    step_out_of_directory(path);
    RemoveDirectoryW(VelLongPath(path).c_str());
  }
}

void VELScriptEngine::DeleteDirectories(const std::wstring& path) {
  DebugTrace(L"%s %s", L"VELScriptEngine::DeleteDirectories", path.c_str());
  // With no failure callback, files that cannot be deleted are skipped without a word.
  delete_tree(path, nullptr);
}

void VELScriptEngine::DeleteDirectoriesEx(const std::wstring& path, const DeleteFailure& onFailure) {
  DebugTrace(L"%s %s", L"VELScriptEngine::DeleteDirectoriesEx", path.c_str());
  // delete_tree tests the function before calling it, so an empty DeleteFailure behaves like
  // DeleteDirectories.
  delete_tree(path, &onFailure);
}
