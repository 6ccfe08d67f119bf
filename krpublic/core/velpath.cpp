// velpath.cpp - path helpers on growable strings.
#include "velpath.h"

#include <windows.h>

#include <vector>

// An empty folder returns name unchanged; separators at the start of name are dropped so "C:\a\"
// joined with "\b" gives "C:\a\b".
std::wstring VelJoinPath(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return name;
  std::wstring out = folder;
  if (out.back() != L'\\' && out.back() != L'/') out += L'\\';
  size_t skip = 0;
  while (skip < name.size() && (name[skip] == L'\\' || name[skip] == L'/')) ++skip;
  return out + name.substr(skip);
}

std::wstring VelLongPath(const std::wstring& path) {
  // Paths under MAX_PATH - 12 (248) characters and already-prefixed paths are returned as they
  // are.
  if (path.size() < MAX_PATH - 12 || path.compare(0, 4, L"\\\\?\\") == 0) return path;
  if (path.size() > 2 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/'))
    return L"\\\\?\\" + path;
  // "\\server\share" becomes "\\?\UNC\server\share"; relative paths fall through unchanged.
  if (path.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + path.substr(2);
  return path;
}

std::wstring VelParentPath(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return std::wstring();
  // A separator right after a drive letter keeps the root: "C:\a.txt" gives "C:\", not "C:".
  if (slash == 2 && path.size() > 1 && path[1] == L':') return path.substr(0, 3);
  return path.substr(0, slash);
}

// Calls a "fill this buffer" API until the buffer is large enough.
template <typename Fill>
static std::wstring grow_fill(Fill fill) {
  std::wstring buffer(MAX_PATH, L'\0');
  // A result below the buffer size is the written length; otherwise it is the size needed, so the
  // buffer grows to the larger of double its size and n + 1, for at most eight tries before giving
  // up with empty.
  for (int tries = 0; tries < 8; ++tries) {
    DWORD n = fill(&buffer[0], (DWORD)buffer.size());
    if (n == 0) return std::wstring();
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(buffer.size() * 2 > n + 1 ? buffer.size() * 2 : n + 1);
  }
  return std::wstring();
}

std::wstring VelCurrentDirectory() {
  return grow_fill([](wchar_t* b, DWORD n) { return GetCurrentDirectoryW(n, b); });
}

std::wstring VelTempFolder() {
  std::wstring temp = grow_fill([](wchar_t* b, DWORD n) { return GetTempPathW(n, b); });
  // Adds the trailing backslash only when the text lacks one; an empty failure result stays empty.
  if (!temp.empty() && temp.back() != L'\\') temp += L'\\';
  return temp;
}

std::wstring VelModulePath(HMODULE module) {
  std::vector<wchar_t> buffer(MAX_PATH);
  // GetModuleFileNameW returns the buffer size when it truncates, so the buffer doubles until the
  // length fits below it.
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, buffer.data(), (DWORD)buffer.size());
    if (n == 0) return std::wstring();
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

std::wstring VelModuleFolder(HMODULE module) {
  const std::wstring path = VelModulePath(module);
  // With no backslash, npos + 1 wraps to 0 and the result is empty, as it is for a failed lookup.
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

bool VelPathExists(const std::wstring& path) {
  // An empty path is false without asking the file system.
  return !path.empty() && GetFileAttributesW(VelLongPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}
