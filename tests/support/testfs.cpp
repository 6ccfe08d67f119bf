// testfs.cpp - scratch folders and small file helpers for tests.
#include "testfs.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "velhandle.h"
#include "velpath.h"

// Declared ahead because remove_tree and remove_children call each other.
static void remove_tree(const std::wstring& path);

// The find handle is closed on return, before the folder itself is removed.
static void remove_children(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  // The "*" pattern lists every entry, including "." and "..".
  const UniqueFindHandle find(FindFirstFileW(VelJoinPath(path, L"*").c_str(), &found));
  if (!find) return;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring full = VelJoinPath(path, name);
    // Reparse points such as junctions are removed as links and not followed, so nothing outside
    // the tree is deleted.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      remove_tree(full);
    } else {
      // Clearing read-only lets DeleteFileW succeed; a directory link that DeleteFileW refuses is
      // removed with RemoveDirectoryW.
      SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (!DeleteFileW(full.c_str())) RemoveDirectoryW(full.c_str());
    }
  } while (FindNextFileW(find.get(), &found));
}

static void remove_tree(const std::wstring& path) {
  remove_children(path);
  RemoveDirectoryW(path.c_str());
}

// Tag, process id and a per-process counter, e.g. "veltest_zip_1234_1", keep folders apart across
// processes and within one; a leftover of the same name is removed first.
ScratchDir::ScratchDir(const std::wstring& tag) {
  static LONG counter = 0;
  path_ = VelTempFolder() + L"veltest_" + tag + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
          std::to_wstring(InterlockedIncrement(&counter));
  remove_tree(path_);
  CreateDirectoryW(path_.c_str(), nullptr);
}

ScratchDir::~ScratchDir() { remove_tree(path_); }

std::wstring ScratchDir::operator/(const std::wstring& name) const { return VelJoinPath(path_, name); }

// Binary mode writes bytes as given, with no CRLF conversion; false when opening or writing
// failed.
bool WriteTextFile(const std::wstring& path, const std::string& text) {
  std::ofstream f(path.c_str(), std::ios::binary);
  f << text;
  return bool(f);
}

// Gives an empty string when the file cannot be opened.
std::string ReadTextFile(const std::wstring& path) {
  std::ifstream f(path.c_str(), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// True for folders as well as files.
bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Creates every missing level; its result, including "already exists", is ignored.
void MakeDirs(const std::wstring& path) { SHCreateDirectoryExW(nullptr, path.c_str(), nullptr); }

std::vector<std::wstring> FolderNames(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  UniqueFindHandle find(FindFirstFileW(VelLongPath(VelJoinPath(folder, L"*")).c_str(), &found));
  if (!find) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find.get(), &found));
  // Sorted by code units, so the order is case-sensitive.
  std::sort(names.begin(), names.end());
  return names;
}
