// tessalystate.cpp - the sample product's state on the machine as comparable text.
#include "tessalystate.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <cwchar>
#include <vector>

#include "velhandle.h"
#include "velpath.h"
#include "testfs.h"
#include "utf8text.h"
#include "tessalymachine.h"

// The uninstall entry of a per-user install; ClearPerUserProduct deletes it and
// ProductRegistryExport lists it under HKCU.
const wchar_t kUserUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessaly";

namespace {

// Each place is read through the 64-bit view and then the 32-bit one; where a key is not
// redirected, both opens reach the same key, so it is listed twice, once labelled [64] and once
// [32].
const REGSAM kViews[] = {KEY_WOW64_64KEY, KEY_WOW64_32KEY};


// A value's data as text. Strings drop their trailing NULs, so a value stored with or without its
// terminator reads the same. A DWORD is shown as a decimal number. Anything else, and a string of
// odd byte size, is shown as "type", the type number, ":" and HexText of the bytes. For example,
// REG_DWORD 1 gives "dword:1", and a REG_BINARY value gives "type3:" followed by its hex.
std::wstring value_text(DWORD type, const std::vector<BYTE>& data, DWORD size) {
  if ((type == REG_SZ || type == REG_EXPAND_SZ) && size % sizeof(wchar_t) == 0) {
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return L"sz:" + text;
  }
  if (type == REG_DWORD && size == sizeof(DWORD)) return L"dword:" + std::to_wstring(*reinterpret_cast<const DWORD*>(data.data()));
  return L"type" + std::to_wstring(type) + L":" + HexText(data.data(), size);
}

// "name = data" of each value (or only of the one named), sorted.
std::vector<std::wstring> value_lines(HKEY key, const wchar_t* only) {
  std::vector<std::wstring> lines;
  // The longest value name in characters, without its terminator, and the longest data in bytes.
  // These size the buffers once. If the key cannot be queried, no lines are returned.
  DWORD nameMax = 0, dataMax = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &nameMax, &dataMax,
                       nullptr, nullptr) != ERROR_SUCCESS)
    return lines;
  // Two spare elements leave room for the terminating NUL that RegEnumValueW writes after the name
  // and after string data.
  std::vector<wchar_t> name(nameMax + 2);
  std::vector<BYTE> data(dataMax + 2);
  for (DWORD i = 0;; ++i) {
    // Both lengths are in-out: RegEnumValueW overwrites them with what it returned, so they are
    // reset to the buffer sizes on every pass.
    DWORD nameLen = static_cast<DWORD>(name.size()), size = static_cast<DWORD>(data.size()), type = 0;
    // Enumeration ends at ERROR_NO_MORE_ITEMS, and also at any other error, such as a value that
    // grew past the buffers while the key was being read.
    if (RegEnumValueW(key, i, name.data(), &nameLen, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
    const std::wstring valueName(name.data(), nameLen);
    // Compared without case, as registry names are; every other value of the key is skipped.
    if (only && _wcsicmp(only, valueName.c_str()) != 0) continue;
    // The default value has an empty name and is shown as "@", so "@ = sz:..." cannot be confused
    // with a missing name.
    lines.push_back((valueName.empty() ? L"@" : valueName) + L" = " + value_text(type, data, size));
  }
  // Sorting makes the text independent of the order in which the registry enumerates values.
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::wstring> subkey_names(HKEY key) {
  std::vector<std::wstring> names;
  // 256 characters hold the longest registry key name, 255 characters, plus its NUL.
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    // Reset on each pass because RegEnumKeyExW replaces it with the length of the name it
    // returned.
    DWORD len = 256;
    if (RegEnumKeyExW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, len);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Appends a key and everything below it to out. A key that does not open adds nothing, so an
// absent key and a present one give different text. With only set, the key's path is printed just
// when that value exists, and subkeys are not visited. Otherwise each subkey is exported in turn
// by its full path from root. For example, a Run key holding "Tessaly" gives the line "HKCU[64]\"
// plus the key, then "  Tessaly = sz:..."; without that value it gives nothing.
void export_key(HKEY root, const std::wstring& label, const std::wstring& key, REGSAM view, const wchar_t* only,
                std::wstring& out) {
  UniqueRegKey k;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, k.put()) != ERROR_SUCCESS) return;
  const std::wstring path = label + (view == KEY_WOW64_32KEY ? L"[32]\\" : L"[64]\\") + key;
  const std::vector<std::wstring> values = value_lines(k.get(), only);
  if (!only || !values.empty()) out += path + L"\n";
  for (const std::wstring& line : values) out += L"  " + line + L"\n";
  if (only) return;
  for (const std::wstring& sub : subkey_names(k.get())) export_key(root, label, key + L"\\" + sub, view, nullptr, out);
}

// One registry place to export. With onlyValue set, only that single value of the key is compared,
// which suits keys such as Run that hold other programs' values too.
struct Place {
  HKEY root;
  const wchar_t* label;
  std::wstring key;
  const wchar_t* onlyValue;
};

// FNV-1a over the file's bytes; the file is read with every sharing allowed.
std::wstring content_hash(const std::wstring& path) {
  // Every share mode is allowed so that a file the product still holds open can be hashed.
  UniqueFileHandle file(CreateFileW(VelLongPath(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    0, nullptr));
  // A file that cannot be opened becomes text carrying the error code, so the comparison shows it
  // instead of the test stopping.
  if (!file) return L"(unreadable " + std::to_wstring(GetLastError()) + L")";
  // The 64-bit FNV offset basis; each byte is XORed in and the result multiplied by the 64-bit FNV
  // prime.
  unsigned long long hash = 1469598103934665603ull;
  BYTE buffer[65536];
  DWORD got = 0;
  // Reads until end of file, where got is 0, or until a read fails; the hash covers whatever was
  // read.
  while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
    for (DWORD i = 0; i < got; ++i) hash = (hash ^ buffer[i]) * 1099511628211ull;
  wchar_t text[20];
  // Sixteen uppercase hex digits fill 16 of the 20 characters, with the NUL after them.
  swprintf(text, 20, L"%016llX", hash);
  return text;
}

bool is_shortcut(const std::wstring& name) {
  // The name needs more than four characters, so a bare ".lnk" does not count; the suffix is
  // matched without case.
  return name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".lnk") == 0;
}

// One line for a file: a shortcut by what it opens (its bytes hold its target's times, which differ
// from install to install), another file by its size and a hash of its bytes.
std::wstring file_line(const std::wstring& rel, const std::wstring& path, const WIN32_FILE_ATTRIBUTE_DATA& info) {
  // A shortcut whose target cannot be read, like any other file, falls through to the size and
  // hash form.
  const ShortcutInfo link = is_shortcut(rel) ? ReadShortcut(path) : ShortcutInfo();
  if (!link.target.empty()) return rel + L" -> " + link.target + L" " + link.arguments + L"\n";
  // The file size is rebuilt as a 64-bit number from its high and low 32-bit halves.
  const unsigned long long size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return rel + L" " + std::to_wstring(size) + L" " + content_hash(path) + L"\n";
}

// Appends one line per entry below folder, each named by its path relative to the top. A folder
// line ends in a backslash and is followed by its contents. A folder that is a reparse point is
// listed but not entered, so the walk stays inside the tree and cannot loop. An entry that
// disappears between listing and stat is marked "(vanished)" instead of failing.
void list_tree(const std::wstring& folder, const std::wstring& relative, std::wstring& out) {
  for (const std::wstring& name : FolderNames(folder)) {
    const std::wstring path = VelJoinPath(folder, name);
    const std::wstring rel = relative.empty() ? name : relative + L"\\" + name;
    WIN32_FILE_ATTRIBUTE_DATA info = {};
    if (!GetFileAttributesExW(VelLongPath(path).c_str(), GetFileExInfoStandard, &info)) {
      out += rel + L" (vanished)\n";
      continue;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out += rel + L"\\\n";
      if (!(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) list_tree(path, rel, out);
      continue;
    }
    out += file_line(rel, path, info);
  }
}

// Returns the known folder's path, or an empty string if it cannot be found. The returned buffer
// is freed whether or not the call succeeded.
std::wstring known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::wstring result;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) result = path;
  CoTaskMemFree(path);
  return result;
}

}  // namespace

// The places are exported in a fixed order, each through both views, so two exports of an
// unchanged machine give the same text.
std::wstring ProductRegistryExport() {
  const std::wstring classes[] = {std::wstring(L"CLSID\\") + kShellExt32Clsid,
                                  std::wstring(L"CLSID\\") + kShellExt64Clsid};
  std::vector<Place> places = {
      {HKEY_LOCAL_MACHINE, L"HKLM", kProductKey, nullptr},
      {HKEY_CURRENT_USER, L"HKCU", kProductKey, nullptr},
      {HKEY_LOCAL_MACHINE, L"HKLM", kUninstallKey, nullptr},
      {HKEY_CURRENT_USER, L"HKCU", kUserUninstallKey, nullptr},
      {HKEY_CURRENT_USER, L"HKCU", kRunKey, L"Tessaly"},
      {HKEY_LOCAL_MACHINE, L"HKLM", kRunKey, L"Tessaly"},
      {HKEY_LOCAL_MACHINE, L"HKLM", std::wstring(L"SYSTEM\\CurrentControlSet\\Services\\") + kServiceName, nullptr},
  };
  // Each shell extension class is read through HKCR and also under HKCU\Software\Classes. Because
  // HKCR merges the machine's and the user's classes, a per-user registration shows up in both
  // places.
  for (const std::wstring& c : classes) {
    places.push_back({HKEY_CLASSES_ROOT, L"HKCR", c, nullptr});
    places.push_back({HKEY_CURRENT_USER, L"HKCU", L"Software\\Classes\\" + c, nullptr});
  }
  std::wstring out;
  for (const Place& p : places)
    for (REGSAM view : kViews) export_key(p.root, p.label, p.key, view, p.onlyValue, out);
  return out;
}

// A missing path and a path that is a file both give "(absent)", so a folder created or removed by
// an install changes the text.
std::wstring TreeListing(const std::wstring& folder) {
  const DWORD attributes = GetFileAttributesW(VelLongPath(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return L"(absent)\n";
  std::wstring out;
  list_tree(folder, L"", out);
  return out;
}

// The Start menu group of all users, then of this user, each under a bracketed header. Then the
// desktop shortcut of all users, then of this user, each listed by its full path or marked
// "(absent)".
std::wstring ShellPlacesListing() {
  std::wstring out;
  for (int csidl : {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS}) {
    const std::wstring group = SpecialFolder(csidl) + L"\\Tessaly";
    out += L"[" + group + L"]\n" + TreeListing(group);
  }
  for (int csidl : {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY}) {
    const std::wstring link = SpecialFolder(csidl) + L"\\Tessaly.lnk";
    WIN32_FILE_ATTRIBUTE_DATA info = {};
    // The full path is used as the shortcut's name, so the two desktops' lines stay distinct.
    out += GetFileAttributesExW(link.c_str(), GetFileExInfoStandard, &info) ? file_line(link, link, info)
                                                                            : link + L" (absent)\n";
  }
  return out;
}

// A snapshot to take before an operation and again after it, then pass to ExpectSameMachine.
MachineState TakeMachineState(const std::wstring& folder) {
  MachineState state;
  state.registry = ProductRegistryExport();
  state.shell = ShellPlacesListing();
  state.folder = TreeListing(folder);
  state.service = ServiceState(kServiceName);
  return state;
}

// The after value is given as the first argument and the before value as the second; what prefixes
// each failure message.
void ExpectSameMachine(const MachineState& before, const MachineState& after, const char* what) {
  EXPECT_EQ(Utf8(after.registry), Utf8(before.registry)) << what << ": the registry";
  EXPECT_EQ(Utf8(after.shell), Utf8(before.shell)) << what << ": the Start menu and the desktop";
  EXPECT_EQ(Utf8(after.folder), Utf8(before.folder)) << what << ": the install folder";
  EXPECT_EQ(after.service, before.service) << what << ": the service";
}

// Returns the journal under ProgramData for machine scope and under LocalAppData otherwise.
std::wstring JournalPath(bool machineScope) {
  const std::wstring base = known_folder(machineScope ? FOLDERID_ProgramData : FOLDERID_LocalAppData);
  return base + L"\\Velsetup\\Journal\\Tessaly.journal";
}

std::wstring PerUserInstallFolder() { return known_folder(FOLDERID_LocalAppData) + L"\\Programs\\Tessaly"; }

// Polls until no regsvr32, netsh or sc process is running, with 30000 as the limit. The result is
// not checked, so the caller goes on even if the processes are still running when the limit is
// reached.
void WaitForInstallHelpers() {
  WaitUntil([] {
    return CountProcesses(L"regsvr32.exe") == 0 && CountProcesses(L"netsh.exe") == 0 &&
           CountProcesses(L"sc.exe") == 0;
  }, 30000);
}

// With an empty classesKey, the class is looked up directly under root (as in HKCR); otherwise it
// is looked up under classesKey, such as "Software\\Classes" under HKCU. Only the 64-bit class's
// InprocServer32 default value, read through the 64-bit view, is checked.
bool WaitForShellExtension(HKEY root, const std::wstring& classesKey) {
  const std::wstring key =
      (classesKey.empty() ? L"" : classesKey + L"\\") + L"CLSID\\" + kShellExt64Clsid + L"\\InprocServer32";
  return WaitUntil([&] { return RegValueText(root, key, L"", KEY_WOW64_64KEY).has_value(); }, 15000);
}

void ClearPerUserProduct() {
  // Results are ignored throughout: each of these places may already be absent.
  RegDeleteTreeW(HKEY_CURRENT_USER, kUserUninstallKey);
  RegDeleteKeyW(HKEY_CURRENT_USER, kUserUninstallKey);
  for (const wchar_t* clsid : {kShellExt32Clsid, kShellExt64Clsid}) {
    const std::wstring key = std::wstring(L"Software\\Classes\\CLSID\\") + clsid;
    for (REGSAM view : kViews) {
      UniqueRegKey k;
      // RegDeleteTreeW takes no registry view, so the key is opened in each view and emptied
      // through that handle. The handle is released, and RegDeleteKeyExW with the same view then
      // removes the key itself.
      if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS | view, k.put()) != ERROR_SUCCESS) continue;
      RegDeleteTreeW(k.get(), nullptr);
      k.reset();
      RegDeleteKeyExW(HKEY_CURRENT_USER, key.c_str(), view, 0);
    }
  }
  RemoveTree(SpecialFolder(CSIDL_PROGRAMS) + L"\\Tessaly");
  RemoveTree(PerUserInstallFolder());
  // Both journals are deleted, the machine-scope one included, so no earlier run's journal is left
  // for the next test.
  for (bool machine : {true, false}) DeleteFileW(JournalPath(machine).c_str());
}
