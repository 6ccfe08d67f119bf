// velinstallfolder.cpp - the system's side of the install folder rule: expansion, the full and
// long path, the drive, what is at the path, and the folders no product may take.
#include "velinstallfolder.h"

#include <shlobj.h>

#include <vector>

#include "velfilledtext.h"
#include "velhandle.h"
#include "velpath.h"

namespace {

// Expands %NAME% variables; unknown ones stay as typed.
std::wstring expanded(const std::wstring& text) {
  // ExpandEnvironmentStringsW counts the terminating zero; the others do not.
  std::wstring out = VelFilledText([&](wchar_t* b, DWORD n) {
    const DWORD need = ExpandEnvironmentStringsW(text.c_str(), b, n);
    // When the buffer is too short, the needed size is passed on; otherwise the count without the
    // zero is returned. For example, a 10-character result makes need 11, and 10 is returned; on
    // failure 0 is returned.
    return need > n ? need : need - (need ? 1 : 0);
  });
  // When expansion yields nothing, the typed text is kept, so the rule still sees and judges it.
  return out.empty() && !text.empty() ? text : out;
}

std::wstring full_path(const std::wstring& path) {
  // Resolves a relative path and "." and ".." steps against the process's current folder.
  return VelFilledText([&](wchar_t* b, DWORD n) { return GetFullPathNameW(path.c_str(), n, b, nullptr); });
}

bool is_drive_path(const std::wstring& path) {
  return path.size() >= 3 && ((path[0] >= L'a' && path[0] <= L'z') || (path[0] >= L'A' && path[0] <= L'Z')) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
}

VelDriveKind drive_kind(const std::wstring& full) {
  // The first three characters ("C:\") are the drive's root; removable and RAM drives count as
  // local.
  switch (GetDriveTypeW(full.substr(0, 3).c_str())) {
    case DRIVE_FIXED:
    case DRIVE_REMOVABLE:
    case DRIVE_RAMDISK:
      return VelDriveKind::kLocal;
    case DRIVE_REMOTE:
      return VelDriveKind::kRemote;
    case DRIVE_NO_ROOT_DIR:
      return VelDriveKind::kMissing;
    default:
      return VelDriveKind::kOther;
  }
}

// True at the first name other than "." and ".."; a search that cannot start counts as empty.
bool has_entries(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  UniqueFindHandle find(FindFirstFileW(VelLongPath(VelJoinPath(folder, L"*")).c_str(), &found));
  if (!find) return false;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") return true;
  } while (FindNextFileW(find.get(), &found));
  return false;
}

// A product file is looked for before the folder is tested for content, so a folder holding the
// manifest among other files is a previous install, not a parent.
VelFolderState folder_state(const std::wstring& full, const std::vector<std::wstring>& productFiles) {
  const DWORD attributes = GetFileAttributesW(VelLongPath(full).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return VelFolderState::kMissing;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return VelFolderState::kFile;
  for (const std::wstring& name : productFiles)
    if (!name.empty() && VelPathExists(VelJoinPath(full, name))) return VelFolderState::kPreviousInstall;
  return has_entries(full) ? VelFolderState::kFolderWithContent : VelFolderState::kEmptyFolder;
}

std::wstring special_folder(int csidl) {
  wchar_t buffer[MAX_PATH] = L"";
  // A failure gives an empty text, which VelProgramFilesFolders drops.
  return SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer)) ? buffer : L"";
}

// A text value of the 64-bit registry view (the 32-bit process's own view hides the 64-bit
// Program Files folder).
std::wstring machine_text(const wchar_t* value) {
  UniqueRegKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0,
                    KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put()) != ERROR_SUCCESS)
    return std::wstring();
  wchar_t buffer[MAX_PATH] = L"";
  // The size is in bytes and leaves one wchar_t free, so a value stored without its terminating
  // zero still ends in the zeroed buffer.
  DWORD size = sizeof buffer - sizeof(wchar_t), type = 0;
  if (RegQueryValueExW(key.get(), value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return std::wstring();
  return buffer;
}

std::vector<std::wstring> refused_folders() {
  std::vector<std::wstring> folders = VelProgramFilesFolders();
  // GetSystemWow64DirectoryW fails where there is no 32-bit subsystem; the empty result is
  // skipped.
  for (const std::wstring& system : {VelFilledText([](wchar_t* b, DWORD n) { return GetSystemDirectoryW(b, n); }),
                                     VelFilledText([](wchar_t* b, DWORD n) { return GetSystemWow64DirectoryW(b, n); })})
    if (!system.empty()) folders.push_back(system);
  return folders;
}

}  // namespace

std::vector<std::wstring> VelProgramFilesFolders() {
  const std::wstring candidates[] = {
      special_folder(CSIDL_PROGRAM_FILES),    special_folder(CSIDL_PROGRAM_FILESX86),
      machine_text(L"ProgramFilesDir"),       machine_text(L"ProgramFilesDir (x86)"),
      machine_text(L"ProgramW6432Dir"),
  };
  std::vector<std::wstring> folders;
  // The same folder may appear more than once from different sources; duplicates do no harm, since
  // the list is only compared against.
  for (const std::wstring& folder : candidates)
    if (!folder.empty()) folders.push_back(folder);
  return folders;
}

VelInstallFolderFacts VelGatherInstallFolderFacts(const std::wstring& typed, const std::wstring& baseName,
                                                  const std::vector<std::wstring>& productFiles) {
  VelInstallFolderFacts facts;
  facts.baseName = baseName;
  facts.expanded = expanded(typed);
  // An empty expansion leaves full empty; the rule then refuses the text as empty.
  facts.full = facts.expanded.empty() ? std::wstring() : full_path(facts.expanded);
  // Only a drive path is looked at: touching "\\server\share" would already send the user's
  // credentials to that server.
  if (is_drive_path(facts.full)) {
    facts.state = folder_state(facts.full, productFiles);
    // An existing folder typed in its short form ("PROGRA~1") is compared in its long form.
    if (facts.state != VelFolderState::kMissing) {
      const std::wstring full = facts.full;
      // GetLongPathNameW needs the path to exist, hence the test on state; on failure the full
      // path is kept.
      const std::wstring longForm =
          VelFilledText([&](wchar_t* b, DWORD n) { return GetLongPathNameW(full.c_str(), b, n); });
      if (!longForm.empty()) facts.full = longForm;
    }
    facts.drive = drive_kind(facts.full);
  }
  // The Windows folder and the refused folders are gathered whatever path was typed, since the
  // rule compares against them.
  facts.windowsFolder = VelFilledText([](wchar_t* b, DWORD n) { return GetSystemWindowsDirectoryW(b, n); });
  facts.refusedFolders = refused_folders();
  return facts;
}

VelInstallFolderVerdict VelCheckInstallFolder(const std::wstring& typed, const std::wstring& baseName,
                                              const std::vector<std::wstring>& productFiles) {
  return VelDecideInstallFolder(VelGatherInstallFolderFacts(typed, baseName, productFiles));
}
