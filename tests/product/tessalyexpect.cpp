// tessalyexpect.cpp - what a complete install of the sample product leaves, checked.
#include "tessalyexpect.h"

#include <shlobj.h>

#include <ctime>
#include <string>
#include <vector>

#include "velpath.h"
#include "velstring.h"
#include "testfs.h"
#include "utf8text.h"
#include "tessalymachine.h"


// The initializer count must match kProductFileCount (11): one extra name fails to compile, and
// one fewer leaves a trailing null entry that ExpectProductFiles would still walk.
const wchar_t* const kProductFiles[kProductFileCount] = {
    L"TessalyMain.exe", L"Tessaly.exe",      L"TessalySrv.exe", L"func_helper.dll", L"IShellExtTessaly.dll",
    L"IShellExtTessaly64.dll", L"Uninstall.exe", L"Uninst.dar0", L"Uninst.dar1",    L"qnstat.dll",
    L"udp_qn.dll"};

// The buffer starts zeroed, so a failed expansion yields an empty string instead of leftover text.
static std::wstring expand(const wchar_t* text) {
  wchar_t out[MAX_PATH] = {};
  ExpandEnvironmentStringsW(text, out, MAX_PATH);
  return out;
}

// A 32-bit setup installs into the 32-bit program folder, a 64-bit one into the 64-bit folder.
std::wstring DefaultInstallFolder() {
#if defined(_WIN64)
  return expand(L"%ProgramFiles%\\Tessaly");
#else
  return expand(L"%ProgramFiles(x86)%\\Tessaly");
#endif
}

// The 32-char buffer holds the formats used here, e.g. "%Y%m%d" gives 8 digits and "%Y-%m-%d"
// gives 10 characters.
std::string TodayText(const char* format) {
  char text[32];
  const time_t now = time(nullptr);
  strftime(text, sizeof text, format, localtime(&now));
  return text;
}

// The first request for the path among those that arrived after the first `skip` ones.
HttpRequestSeen WaitForRequest(LocalHttpServer& server, const std::string& path, size_t skip,
                                        DWORD timeoutMs) {
  // If the wait times out, this default-constructed request is what the caller gets back.
  HttpRequestSeen found;
  WaitUntil([&] {
    // Requests() is copied on every poll, so requests arriving during the wait show up on the next
    // 100 ms check; indexes below skip let a caller ignore traffic counted before the step under
    // test.
    const std::vector<HttpRequestSeen> all = server.Requests();
    for (size_t i = skip; i < all.size(); ++i)
      if (all[i].target == path) {
        found = all[i];
        return true;
      }
    return false;
  }, timeoutMs);
  return found;
}

// Matches on window class only, whatever the title.
bool HasAppWindow() { return FindWindowW(kWindowClass, nullptr) != nullptr; }

void ExpectProductFiles(const std::wstring& folder) {
  // The file name is streamed with a failed expectation, so each missing file is reported on its
  // own.
  for (const wchar_t* name : kProductFiles) EXPECT_TRUE(FileExists(VelJoinPath(folder, name))) << Utf8(name);
  EXPECT_FALSE(FileExists(folder + L"\\http.cer")) << "imported, then deleted";
}

struct ExpectedValue {
  HKEY root;
  const wchar_t* key;
  const wchar_t* value;
  std::wstring data;
};

// The bytes and the number of the files below folder, at any depth.
static void add_file_sizes(const std::wstring& folder, unsigned long long& bytes, unsigned long long& files) {
  WIN32_FIND_DATAW found;
  const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      add_file_sizes(folder + L"\\" + name, bytes, files);
    } else {
      bytes += (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
      ++files;
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

void ExpectProductRegistry(const std::wstring& folder, int unionId, int oemUnionId, int cuUnionId) {
  // InstallDate is compared with today's local date, so a test that runs across midnight can see a
  // mismatch.
  const std::wstring date = VelUtf8ToWide(TodayText("%Y%m%d"));
  // HKLM takes unionId while HKCU takes cuUnionId; OEMUnionId is the same value under both roots.
  const ExpectedValue values[] = {
      {HKEY_LOCAL_MACHINE, kProductKey, L"AppPath", folder},
      {HKEY_LOCAL_MACHINE, kProductKey, L"UnionId", std::to_wstring(unionId)},
      {HKEY_LOCAL_MACHINE, kProductKey, L"OEMUnionId", std::to_wstring(oemUnionId)},
      {HKEY_LOCAL_MACHINE, kProductKey, L"OemID", L"1"},
      {HKEY_LOCAL_MACHINE, kProductKey, L"UserID", L"00"},
      {HKEY_CURRENT_USER, kProductKey, L"AppPath", folder},
      {HKEY_CURRENT_USER, kProductKey, L"UnionId", std::to_wstring(cuUnionId)},
      {HKEY_CURRENT_USER, kProductKey, L"OEMUnionId", std::to_wstring(oemUnionId)},
      {HKEY_CURRENT_USER, kProductKey, L"OemID", L"1"},
      {HKEY_CURRENT_USER, kProductKey, L"UserID", L"00"},
      {HKEY_CURRENT_USER, kProductKey, L"DisplayVersion", L"1.0.0.6"},
      {HKEY_CURRENT_USER, kProductKey, L"Version", L"100000006"},
      {HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayIcon", folder + L"\\TessalyMain.exe"},
      {HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayName", L"Tessaly"},
      {HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayVersion", L"1.0.0.6"},
      {HKEY_LOCAL_MACHINE, kUninstallKey, L"NoModify", L"1"},
      {HKEY_LOCAL_MACHINE, kUninstallKey, L"NoRepair", L"1"},
      {HKEY_LOCAL_MACHINE, kUninstallKey, L"Publisher", L"Tessaly Software"},
      {HKEY_LOCAL_MACHINE, kUninstallKey, L"UninstallString", L"\"" + folder + L"\\Uninstall.exe\""},
      {HKEY_LOCAL_MACHINE, kUninstallKey, L"QuietUninstallString", L"\"" + folder + L"\\Uninstall.exe\" /S"},
      {HKEY_LOCAL_MACHINE, kUninstallKey, L"URLInfoAbout", L"http://127.0.0.1:8088/about.html"},
      {HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation", folder},
      {HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallDate", date},
      {HKEY_CURRENT_USER, kProductKey, L"StartMenuShortcutChk", L"1"},
      {HKEY_CURRENT_USER, kRunKey, L"Tessaly", L"\"" + folder + L"\\TessalyMain.exe\" /auto"},
  };
  // A missing value becomes "(missing)", so the expectation fails with a readable value instead of
  // stopping, and the key and value names identify the entry.
  for (const ExpectedValue& v : values)
    EXPECT_EQ(RegValueText(v.root, v.key, v.value).value_or(L"(missing)"), v.data) << Utf8(v.key) << " " << Utf8(v.value);
  // KiB of what was installed: the folder's files, each rounded up to a KiB at most.
  unsigned long long bytes = 0, files = 0;
  add_file_sizes(folder, bytes, files);
  // A missing EstimatedSize reads as "0" and then fails the lower bound below; a non-numeric text
  // would make stoull throw.
  const unsigned long long size =
      std::stoull(RegValueText(HKEY_LOCAL_MACHINE, kUninstallKey, L"EstimatedSize").value_or(L"0"));
  // Lower bound: the size in KiB must cover at least 90% of the bytes, e.g. 10000 bytes needs
  // size*1024 >= 9000, so size >= 9.
  EXPECT_GE(size * 1024, bytes * 9 / 10) << "EstimatedSize " << size;
  // Upper bound: the bytes rounded up to whole KiB plus one KiB per file, e.g. 10000 bytes in 3
  // files allows at most 10 + 3 = 13.
  EXPECT_LE(size, (bytes + 1023) / 1024 + files) << "EstimatedSize " << size;
}

// CSIDL_COMMON_PROGRAMS is the all-users Start menu, while the desktop link below is looked up in
// the current user's desktop folder.
std::wstring StartMenuGroup() { return SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Tessaly"; }
std::wstring DesktopLink() { return SpecialFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Tessaly.lnk"; }
// The link name holds non-ASCII characters and must match the installed file exactly.
std::wstring UninstallLink() { return StartMenuGroup() + L"\\卸载Tessaly.lnk"; }

void ExpectProductShortcuts(const std::wstring& folder) {
  // ReadShortcut reads the raw stored path, so the target is compared literally without expanding
  // environment variables; an unreadable link gives an empty target and fails the comparison.
  ShortcutInfo app = ReadShortcut(StartMenuGroup() + L"\\Tessaly.lnk");
  EXPECT_EQ(app.target, folder + L"\\TessalyMain.exe");
  EXPECT_EQ(app.arguments, L"/menu");
  EXPECT_EQ(ReadShortcut(UninstallLink()).target, folder + L"\\Uninstall.exe");
  EXPECT_EQ(ReadShortcut(DesktopLink()).target, folder + L"\\TessalyMain.exe");
}

// The default value of this HKCR subkey names the in-process DLL for the 64-bit class.
static std::wstring shell_ext_key() { return std::wstring(L"CLSID\\") + kShellExt64Clsid + L"\\InprocServer32"; }

void ExpectServiceAndExtension(const std::wstring& folder) {
  // ServiceState returns 0 for a missing service, so that case fails here with 0 as the reported
  // state.
  EXPECT_EQ(ServiceState(kServiceName), static_cast<DWORD>(SERVICE_RUNNING));
  // The expected command is the quoted executable path with no arguments.
  EXPECT_EQ(ServiceCommand(kServiceName), L"\"" + folder + L"\\TessalySrv.exe\"");
  // Registered by a registration tool the install does not wait for. Both builds pick the
  // 64-bit extension on 64-bit Windows; being a 64-bit DLL, it lands in the 64-bit registry view.
  EXPECT_TRUE(WaitUntil([&] { return RegValueText(HKEY_CLASSES_ROOT, shell_ext_key(), L"", KEY_WOW64_64KEY)
                                         .value_or(L"") == folder + L"\\IShellExtTessaly64.dll"; },
                        15000));
}

// A whole line of the log ends with the text.
static bool has_line_ending(const std::string& log, const std::string& text) {
  // The search restarts one character past each hit, so an earlier hit followed by more text does
  // not hide a later one that ends a line.
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
    const size_t end = at + text.size();
    if (end == log.size() || log[end] == '\r' || log[end] == '\n') return true;
  }
  return false;
}

void ExpectFirewallCommands(const std::string& log, const std::wstring& folder) {
  // The folder is converted with Utf8 so it can be compared byte for byte against the log text.
  const std::string program = "program=\"" + Utf8(folder) + "\\Tessaly.exe\"";
  // The first element is wrapped in std::string so the braced list deduces
  // std::initializer_list<std::string> rather than mixing in const char*.
  for (const std::string& command : {
           std::string("netsh advfirewall firewall delete rule name=\"Tessaly\""),
           "netsh advfirewall firewall add rule name=\"Tessaly\" dir=in " + program +
               " action=allow protocol=TCP profile=public,private",
           "netsh advfirewall firewall add rule name=\"Tessaly\" dir=in " + program +
               " action=allow protocol=UDP profile=public,private",
           "netsh advfirewall firewall add rule name=\"Tessaly\" dir=out " + program +
               " action=allow profile=public,private"})
    EXPECT_TRUE(has_line_ending(log, command)) << command;
}

// The statistics library posts its report as JSON: identifiers, version, install kind.
void ExpectInstallReport(LocalHttpServer& server, size_t skip, int unionId, int kind) {
  // The default 30-second timeout from the header applies here.
  HttpRequestSeen r = WaitForRequest(server, "/api/InstallStat", skip);
  // ASSERT ends the test here, so the field checks never run against a request that is not the
  // report.
  ASSERT_EQ(r.method, "POST") << "no install report";
  // Each field is a substring match on the raw body, so key order and spacing elsewhere in the
  // JSON do not matter.
  for (const std::string& field : {std::string("\"app_id\":178"), "\"union_id\":" + std::to_string(unionId),
                                   std::string("\"version\":\"1.0.0.6\""), "\"install_kind\":" + std::to_string(kind)})
    EXPECT_NE(r.body.find(field), std::string::npos) << field << " in " << r.body;
}
