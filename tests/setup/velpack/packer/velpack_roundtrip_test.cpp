// velpack_roundtrip_test.cpp - a payload packed by the packer and installed silently by the setup
// program it made: every file back with its bytes, modification time and attributes.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "processrun.h"
#include "testfs.h"
#include "velstring.h"

namespace {

// Only the read-only, hidden and directory attributes are compared; other attributes may differ
// after an install.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY;

struct Entry {
  std::wstring name;  // relative, '\\'-separated
  WIN32_FILE_ATTRIBUTE_DATA data;
};

// Every file and folder below root, in name order.
void Walk(const std::wstring& root, const std::wstring& relative, std::vector<Entry>& out) {
  WIN32_FIND_DATAW found;
  const std::wstring pattern = root + (relative.empty() ? L"" : L"\\" + relative) + L"\\*";
  HANDLE find = FindFirstFileW(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  std::sort(names.begin(), names.end());
  for (const std::wstring& name : names) {
    Entry entry;
    entry.name = relative.empty() ? name : relative + L"\\" + name;
    GetFileAttributesExW((root + L"\\" + entry.name).c_str(), GetFileExInfoStandard, &entry.data);
    out.push_back(entry);
    if (entry.data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) Walk(root, entry.name, out);
  }
}

std::string Bytes(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(cannot open)";
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

// A FILETIME as one 64-bit count, so two times can be compared exactly.
uint64_t Ticks(const FILETIME& time) { return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

TEST(VelPackRoundTrip, SilentInstallGivesBackThePayload) {
  const std::wstring payload = VelUtf8ToWide(VEL_ROUNDTRIP_PAYLOAD);
  std::vector<Entry> want;
  Walk(payload, L"", want);
  // Fewer entries than this means the payload was not staged before the test ran.
  ASSERT_GE(want.size(), 9u) << "the staged payload is missing";

  ScratchDir dir(L"vprt");
  const std::wstring target = dir / L"Product";
  MakeDirs(target);
  // The install folder is passed through this environment variable only for the run, and cleared
  // right after it.
  SetEnvironmentVariableW(L"VEL_T_INSTALL_PATH", target.c_str());
  std::vector<std::wstring> windows;
  RunOptions options;
  options.timeoutMs = 120000;
  options.windows = &windows;
  // /s asks for a silent install; windows collects every window the program showed, and there
  // should be none.
  const ProcessResult r = RunProcess(L"\"" + TestBinDir() + L"velpack_roundtrip.exe\" /s", options);
  SetEnvironmentVariableW(L"VEL_T_INSTALL_PATH", nullptr);
  ASSERT_TRUE(r.started);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(0u, r.exitCode);
  // The streamed message is evaluated only on failure, when windows is not empty.
  EXPECT_TRUE(windows.empty()) << VelWideToUtf8(windows.front());

  std::vector<Entry> got;
  Walk(target, L"", got);
  // The counts must match first, so the loop below can pair the entries index by index.
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const Entry& w = want[i];
    const Entry& g = got[i];
    SCOPED_TRACE(VelWideToUtf8(w.name));
    // Stops at the first name that differs, since every later pair would be misaligned.
    ASSERT_EQ(w.name, g.name);
    EXPECT_EQ(w.data.dwFileAttributes & kKeptAttributes, g.data.dwFileAttributes & kKeptAttributes);
    // Folders are compared by attributes only; times and bytes are checked for files.
    if (w.data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    EXPECT_EQ(Ticks(w.data.ftLastWriteTime), Ticks(g.data.ftLastWriteTime));
    EXPECT_TRUE(Bytes(payload + L"\\" + w.name) == Bytes(target + L"\\" + g.name));
  }
  // The scratch folder goes with the test: the read-only file must not stop it.
  for (const Entry& g : got)
    if (g.data.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
      SetFileAttributesW((target + L"\\" + g.name).c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
