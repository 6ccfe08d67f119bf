// velmanifestlua.cpp - host functions that write the install manifest and uninstall by it.
#include <windows.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "debugtrace.h"
#include "velhandle.h"
#include "velluaarg.h"
#include "velluacallback.h"
#include "velmanifestlua.h"
#include "velmanifest.h"
#include "velnoreparse.h"
#include "velpath.h"
#include "velstring.h"
#include "veltransaction.h"

static std::wstring manifest_path(const std::wstring& folder) {
  return VelJoinPath(folder, VelUtf8ToWide(kVelManifestFile));
}

static bool read_manifest(const std::wstring& folder, VelManifest& manifest) {
  UniqueFileHandle file(CreateFileW(VelLongPath(manifest_path(folder)).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size = {};
  if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart > static_cast<LONGLONG>(kVelManifestLimit))
    return false;
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  if (!bytes.empty() && (!ReadFile(file.get(), &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr) ||
                         got != bytes.size()))
    return false;
  const VelManifestResult result = VelParseManifest(bytes.data(), bytes.size(), manifest);
  if (!result) DebugTrace(L"manifest of %s unreadable at offset %u\r\n", folder.c_str(), (unsigned)result.offset);
  return static_cast<bool>(result);
}

// Written beside and then moved over the old one: a failed write never leaves half a manifest.
static bool write_manifest(const std::wstring& folder, const VelManifest& manifest) {
  const std::string text = VelFormatManifest(manifest);
  const std::wstring path = manifest_path(folder);
  const std::wstring partial = path + L".new";
  if (!VelJournalBeforeWriteFile(partial)) return false;
  {
    UniqueFileHandle file(CreateFileW(VelLongPath(partial).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD wrote = 0;
    if (!file || !WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) ||
        wrote != text.size() || !FlushFileBuffers(file.get())) {
      file.reset();
      DeleteFileW(VelLongPath(partial).c_str());
      return false;
    }
  }
  if (!VelJournalBeforeWriteFile(path)) {
    DeleteFileW(VelLongPath(partial).c_str());
    return false;
  }
  return MoveFileExW(VelLongPath(partial).c_str(), VelLongPath(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// The path below the folder as a manifest path, or empty when it is not below it.
static std::string relative_to(const std::wstring& folder, const std::wstring& path) {
  std::wstring base = folder;
  while (!base.empty() && base.back() == L'\\') base.pop_back();
  base += L'\\';
  if (path.size() <= base.size() ||
      CompareStringOrdinal(path.c_str(), static_cast<int>(base.size()), base.c_str(), static_cast<int>(base.size()),
                           TRUE) != CSTR_EQUAL)
    return std::string();
  return VelWideToUtf8(path.substr(base.size()));
}

// Adds the strings of the table at idx (full paths) through add; others are traced.
static void add_paths(lua_State* L, int idx, const std::wstring& folder,
                      bool (*add)(VelManifest&, const std::string&), VelManifest& manifest) {
  if (!lua_istable(L, idx)) return;
  const size_t n = lua_rawlen(L, idx);
  for (size_t i = 1; i <= n; ++i) {
    lua_rawgeti(L, idx, static_cast<int>(i));
    const std::wstring path = VelArgWide(L, -1);
    lua_pop(L, 1);
    if (!add(manifest, relative_to(folder, path)))
      DebugTrace(L"manifest: %s is not below %s\r\n", path.c_str(), folder.c_str());
  }
}

// Lua_WriteInstallManifest(folder, createdFolder, files[, folders]) -> bool. Paths are full
// paths below the folder; what an earlier manifest there lists is kept.
int Lua_WriteInstallManifest(lua_State* L) {
  const std::wstring folder = VelExpandEnv(VelCheckWide(L, 1));
  VelManifest manifest;
  manifest.createdFolder = lua_toboolean(L, 2) != 0;
  add_paths(L, 3, folder, VelManifestAddFile, manifest);
  add_paths(L, 4, folder, VelManifestAddFolder, manifest);
  VelManifest earlier;
  if (read_manifest(folder, earlier)) VelManifestMerge(manifest, earlier);
  const bool ok = write_manifest(folder, manifest);
  if (!ok) DebugTraceFailure(L"writing the install manifest failed!");
  lua_pushboolean(L, ok);
  return 1;
}

static void report_failure(lua_State* L, const VelLuaCallback* callback, const std::wstring& path, DWORD error) {
  DebugTrace(L"cannot delete %s: %u\r\n", path.c_str(), (unsigned)error);
  if (!callback || !*callback) return;
  VelPushWide(L, path);
  lua_pushnumber(L, static_cast<lua_Number>(error));
  callback->Call(2, 0);
}

// A file gone already is no failure; a read-only one loses the flag first. Opened step by step
// from the install folder: a junction or link planted below it is never followed.
static void delete_file(lua_State* L, const VelLuaCallback* callback, HANDLE root, const std::wstring& folder,
                        const std::wstring& relative) {
  const DWORD error = VelDeleteBelow(root, relative, false);
  if (error != 0 && error != ERROR_FILE_NOT_FOUND) report_failure(L, callback, VelJoinPath(folder, relative), error);
}

static std::vector<std::string> plain_names(lua_State* L, int idx) {
  std::vector<std::string> names;
  if (!lua_istable(L, idx)) return names;
  const size_t n = lua_rawlen(L, idx);
  for (size_t i = 1; i <= n; ++i) {
    lua_rawgeti(L, idx, static_cast<int>(i));
    const std::string name = VelWideToUtf8(VelArgWide(L, -1));
    lua_pop(L, 1);
    if (VelManifestPathIsSafe(name) && name.find('\\') == std::string::npos) names.push_back(name);
  }
  return names;
}

// Lua_RemoveInstalledFiles(folder, knownNames[, onError]) -> listed, createdFolder.
// With a readable manifest: its files, the manifest, then its folders that are empty. Without
// one: only the known names directly in the folder. Never a tree: the caller decides that.
int Lua_RemoveInstalledFiles(lua_State* L) {
  const std::wstring folder = VelExpandEnv(VelCheckWide(L, 1));
  const VelLuaCallback callback(L, 3);
  VelManifest manifest;
  const bool listed = read_manifest(folder, manifest);
  const UniqueFileHandle root = VelOpenRootFolder(folder);
  if (!root) {
    DebugTrace(L"cannot open %s: nothing removed\r\n", folder.c_str());
  } else if (listed) {
    for (const std::string& file : manifest.files) delete_file(L, &callback, root.get(), folder, VelUtf8ToWide(file));
    delete_file(L, &callback, root.get(), folder, VelUtf8ToWide(kVelManifestFile));
    for (const std::string& sub : VelManifestFoldersDeepestFirst(manifest))
      VelDeleteBelow(root.get(), VelUtf8ToWide(sub), true);
  } else {
    DebugTrace(L"no readable manifest in %s: removing the product's own files only\r\n", folder.c_str());
    for (const std::string& name : plain_names(L, 2)) delete_file(L, &callback, root.get(), folder, VelUtf8ToWide(name));
  }
  lua_pushboolean(L, listed);
  lua_pushboolean(L, listed && manifest.createdFolder);
  return 2;
}

// ---------------------------------------------------------------- upgrades and repairs

static bool same_path(const std::string& a, const std::string& b) {
  const std::wstring wa = VelUtf8ToWide(a), wb = VelUtf8ToWide(b);
  return CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(), static_cast<int>(wb.size()),
                              TRUE) == CSTR_EQUAL;
}

static bool listed_in(const std::vector<std::string>& list, const std::string& path) {
  for (const std::string& entry : list)
    if (same_path(entry, path)) return true;
  return false;
}

// A file or folder below root removed through the journal (moved aside, so a rollback brings it
// back), else deleted without following links. 0 when gone.
static DWORD remove_below(HANDLE root, const std::wstring& folder, const std::string& relative, bool isFolder) {
  const std::wstring wide = VelUtf8ToWide(relative);
  switch (VelJournalRemove(VelJoinPath(folder, wide))) {
    case VelJournalRemoval::kMovedAside: return 0;
    case VelJournalRemoval::kFailed: return GetLastError() ? GetLastError() : ERROR_CANCELLED;
    case VelJournalRemoval::kNotHandled: break;
  }
  const DWORD error = VelDeleteBelow(root, wide, isFolder);
  return error == ERROR_FILE_NOT_FOUND ? 0 : error;
}

// A file the transaction moved aside ("<name>.~vel<4 hex>") is gone as far as the install goes: it
// travels with its folder when that is moved aside too, and goes at the commit.
static bool is_kept_aside(const wchar_t* name) {
  const size_t length = wcslen(name);
  return length > 9 && wcsncmp(name + length - 9, L".~vel", 5) == 0;
}

static bool folder_is_empty(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  UniqueFindHandle search(FindFirstFileW(VelLongPath(VelJoinPath(path, L"*")).c_str(), &found));
  if (!search) return false;
  do {
    if (wcscmp(found.cFileName, L".") != 0 && wcscmp(found.cFileName, L"..") != 0 && !is_kept_aside(found.cFileName))
      return false;
  } while (FindNextFileW(search.get(), &found));
  return true;
}

// Lua_ReplaceInstallManifest(folder, createdFolder, writtenPaths[, folders]) -> ok, removed.
// What the old manifest lists and the new install did not write goes (files, then folders of the
// old list that are now empty and not in the new one); the user's own files, never listed, stay.
// A file that cannot be removed stays listed. The folder counts as made by the install when the
// old manifest said so or createdFolder does.
int Lua_ReplaceInstallManifest(lua_State* L) {
  const std::wstring folder = VelExpandEnv(VelCheckWide(L, 1));
  VelManifest manifest;
  add_paths(L, 3, folder, VelManifestAddFile, manifest);
  add_paths(L, 4, folder, VelManifestAddFolder, manifest);
  VelManifest old;
  const bool hadOld = read_manifest(folder, old);
  manifest.createdFolder = lua_toboolean(L, 2) != 0 || (hadOld && old.createdFolder);
  int removed = 0;
  const UniqueFileHandle root = hadOld ? VelOpenRootFolder(folder) : UniqueFileHandle();
  if (hadOld && !root) DebugTrace(L"cannot open %s: nothing of the old version removed\r\n", folder.c_str());
  if (root) {
    for (const std::string& file : old.files) {
      if (listed_in(manifest.files, file) || !VelPathExists(VelJoinPath(folder, VelUtf8ToWide(file)))) continue;
      const DWORD error = remove_below(root.get(), folder, file, false);
      if (error == 0) {
        ++removed;
        continue;
      }
      DebugTrace(L"old file %s not removed: %u\r\n", VelUtf8ToWide(file).c_str(), (unsigned)error);
      VelManifestAddFile(manifest, file);
    }
    for (const std::string& sub : VelManifestFoldersDeepestFirst(old)) {
      if (listed_in(manifest.folders, sub)) continue;
      const std::wstring path = VelJoinPath(folder, VelUtf8ToWide(sub));
      if (folder_is_empty(path) && remove_below(root.get(), folder, sub, true) != 0) VelManifestAddFolder(manifest, sub);
    }
  }
  const bool ok = write_manifest(folder, manifest);
  if (!ok) DebugTraceFailure(L"writing the install manifest failed!");
  lua_pushboolean(L, ok);
  lua_pushnumber(L, removed);
  return 2;
}

// Lua_InstalledSize(folder) -> KiB (rounded up) of the files the folder's manifest lists; 0 without
// a readable manifest.
int Lua_InstalledSize(lua_State* L) {
  const std::wstring folder = VelExpandEnv(VelCheckWide(L, 1));
  VelManifest manifest;
  unsigned long long bytes = 0;
  if (read_manifest(folder, manifest)) {
    for (const std::string& file : manifest.files) {
      WIN32_FILE_ATTRIBUTE_DATA data;
      const std::wstring path = VelJoinPath(folder, VelUtf8ToWide(file));
      if (GetFileAttributesExW(VelLongPath(path).c_str(), GetFileExInfoStandard, &data))
        bytes += (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
  } else {
    DebugTrace(L"Lua_InstalledSize: no readable manifest in %s\r\n", folder.c_str());
  }
  lua_pushnumber(L, static_cast<lua_Number>((bytes + 1023) / 1024));
  return 1;
}
