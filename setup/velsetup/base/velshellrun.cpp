// velshellrun.cpp - bare program names without search-path lookups; the explorer-level launch.
#include "velshellrun.h"

#include "debugtrace.h"
#include "velcomscope.h"
#include "velnoreparse.h"
#include "velpath.h"
#include "velshelllink.h"

// Launch shortcuts older than this were read by the shell long ago and are removed by the next launch.
static const ULONGLONG kLaunchShortcutAgeMs = 5ull * 60 * 1000;

static std::wstring search_in(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return std::wstring();
  const DWORD need = SearchPathW(folder.c_str(), name.c_str(), L".exe", 0, nullptr, nullptr);
  if (need == 0) return std::wstring();
  std::wstring path(need, L'\0');
  const DWORD got = SearchPathW(folder.c_str(), name.c_str(), L".exe", need, &path[0], nullptr);
  if (got == 0 || got >= need) return std::wstring();
  path.resize(got);
  return path;
}

std::wstring VelResolveBareProgram(const std::wstring& file) {
  if (file.empty() || file.find_first_of(L"\\/:") != std::wstring::npos) return file;
  std::wstring path = search_in(VelSystemFolder(), file);
  return path.empty() ? search_in(VelWindowsFolder(), file) : path;
}

constexpr wchar_t kLaunchFolderName[] = L"VelLaunch";

// The launch folder below the temporary folder, made where missing and opened without following it:
// a junction or link planted under that name is removed (the link, not what it points to) first.
static UniqueFileHandle open_launch_folder(const std::wstring& temp) {
  const UniqueFileHandle parent = VelOpenRootFolder(temp);
  if (!parent) return UniqueFileHandle();
  const VelRelativeOpen how{kVelFolderStepAccess, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            FILE_OPEN_IF, FILE_DIRECTORY_FILE, false};
  DWORD error = 0;
  UniqueFileHandle folder(VelOpenRelative(parent.get(), kLaunchFolderName, how, &error));
  if (!folder && error == kVelReparseRefused && VelDeleteInFolder(parent.get(), kLaunchFolderName, true) == 0)
    folder.reset(VelOpenRelative(parent.get(), kLaunchFolderName, how, &error));
  if (!folder) DebugTrace(L"launch folder in %s unusable: %u\r\n", temp.c_str(), (unsigned)error);
  return folder;
}

// Deletes the launch shortcuts that earlier launches left behind, each by its name in the folder
// opened above, so a folder swapped in meanwhile loses nothing.
static void sweep_launch_shortcuts(const std::wstring& path, HANDLE folder) {
  WIN32_FIND_DATAW found;
  UniqueFindHandle find(FindFirstFileW(VelJoinPath(path, L"*.lnk").c_str(), &found));
  if (!find) return;
  FILETIME nowFt;
  GetSystemTimeAsFileTime(&nowFt);
  const ULONGLONG now = ((ULONGLONG)nowFt.dwHighDateTime << 32) | nowFt.dwLowDateTime;
  do {
    const ULONGLONG written = ((ULONGLONG)found.ftLastWriteTime.dwHighDateTime << 32) |
                              found.ftLastWriteTime.dwLowDateTime;
    if (now > written && (now - written) / 10000 > kLaunchShortcutAgeMs)
      VelDeleteInFolder(folder, found.cFileName, false);
  } while (FindNextFileW(find.get(), &found));
}

static std::wstring write_launch_shortcut(const std::wstring& file, const std::wstring& parameters) {
  const std::wstring temp = VelTempFolder();
  const UniqueFileHandle opened = temp.empty() ? UniqueFileHandle() : open_launch_folder(temp);
  if (!opened) return std::wstring();
  const std::wstring folder = temp + kLaunchFolderName;
  sweep_launch_shortcuts(folder, opened.get());
  static LONG counter = 0;
  const std::wstring link = VelJoinPath(folder, L"launch_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                                                    std::to_wstring(GetTickCount()) + L"_" +
                                                    std::to_wstring(InterlockedIncrement(&counter)) + L".lnk");
  VelComScope com;
  return VelSaveShellLink(file, parameters, std::nullopt, link) ? link : std::wstring();
}

bool ProcessLauncherExplorerLevel(const std::wstring& file, const std::wstring& parameters) {
  if (file.empty() || VelHasQuote(file)) {
    DebugTrace(L"ProcessLauncherExplorerLevel: refused file name [%s]\r\n", file.c_str());
    return false;
  }
  // Parameters never enter a command line here: the shortcut holds them as they are.
  const std::wstring item = parameters.empty() ? file : write_launch_shortcut(file, parameters);
  if (item.empty()) return false;
  const std::wstring explorer = VelJoinPath(VelWindowsFolder(), L"explorer.exe");
  return VelStartProgram(explorer, VelQuoteArgument(explorer) + L" " + VelQuoteArgument(item), SW_SHOWNORMAL);
}
