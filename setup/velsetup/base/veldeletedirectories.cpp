// veldeletedirectories.cpp - recursive folder deletion that never follows a link.
#include "veldeletedirectories.h"

#include "debugtrace.h"
#include "velhandle.h"
#include "velpath.h"

static DWORD attributes_of(const std::wstring& path) {
  return GetFileAttributesW(VelLongPath(path).c_str());
}

static bool is_folder(DWORD attrs) {
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// Leaves a folder the process stands in, so that it can be removed.
static void step_out_of_directory(const std::wstring& folder) {
  std::wstring current = VelCurrentDirectory();
  if (current == folder) SetCurrentDirectoryW(VelParentPath(current).c_str());
}

static void delete_tree(const std::wstring& path, const VelDeleteFailure* onFailure);

// One entry found in the folder: links are unlinked, folders emptied, files deleted.
static void delete_entry(const std::wstring& full, DWORD attrs, const VelDeleteFailure* onFailure) {
  if ((attrs & FILE_ATTRIBUTE_DIRECTORY) && (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // A junction or folder link: remove the link, never what it points to.
    RemoveDirectoryW(VelLongPath(full).c_str());
  } else if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
    delete_tree(full, onFailure);
  } else {
    if (attrs & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(VelLongPath(full).c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileW(VelLongPath(full).c_str()) && onFailure && *onFailure) (*onFailure)(full, GetLastError());
  }
}

// Every match of pattern, named below parent; the search is closed before the caller removes the folder.
static void delete_matches(const std::wstring& pattern, const std::wstring& parent,
                           const VelDeleteFailure* onFailure) {
  WIN32_FIND_DATAW found;
  const UniqueFindHandle find(FindFirstFileW(VelLongPath(pattern).c_str(), &found));
  if (!find) return;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") delete_entry(VelJoinPath(parent, name), found.dwFileAttributes, onFailure);
  } while (FindNextFileW(find.get(), &found));
}

static void delete_tree(const std::wstring& path, const VelDeleteFailure* onFailure) {
  const DWORD own = attributes_of(path);
  const bool folder = is_folder(own);
  if (folder && (own & FILE_ATTRIBUTE_REPARSE_POINT)) {
    RemoveDirectoryW(VelLongPath(path).c_str());
    return;
  }
  if (!folder) {
    delete_matches(path, VelParentPath(path), onFailure);
    return;
  }
  delete_matches(VelJoinPath(path, L"*.*"), path, onFailure);
  step_out_of_directory(path);
  RemoveDirectoryW(VelLongPath(path).c_str());
}

void VelDeleteDirectories(const std::wstring& path) {
  DebugTrace(L"%s %s", L"VelDeleteDirectories", path.c_str());
  delete_tree(path, nullptr);
}

void VelDeleteDirectoriesEx(const std::wstring& path, const VelDeleteFailure& onFailure) {
  DebugTrace(L"%s %s", L"VelDeleteDirectoriesEx", path.c_str());
  delete_tree(path, &onFailure);
}
