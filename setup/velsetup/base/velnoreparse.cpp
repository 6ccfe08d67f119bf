// velnoreparse.cpp - step-by-step opens relative to folder handles, reparse points refused.
#include "velnoreparse.h"

#include <winternl.h>

#include <vector>

#include "velpath.h"

// Sharing everything keeps an open from failing only because another program holds the object.
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool VelIsPlainObject(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0; }

// Builds the expected path and compares it ordinally, ignoring case. For example, folderFinal
// "\Device\HarddiskVolume3\App" and name "bin" expect "\Device\HarddiskVolume3\App\bin", so a
// followed link whose final path is "\Device\HarddiskVolume3\Other" fails. An empty folder path
// (its query failed) or an empty name gives false, so the step is refused.
bool VelIsFinalPathOfStep(const std::wstring& folderFinal, const std::wstring& name, const std::wstring& final) {
  if (folderFinal.empty() || name.empty()) return false;
  std::wstring expected = folderFinal;
  // A folder path that already ends in a separator, as a volume root's does, gets no second one.
  if (expected.back() != L'\\') expected += L'\\';
  expected += name;
  return CompareStringOrdinal(expected.c_str(), static_cast<int>(expected.size()), final.c_str(),
                              static_cast<int>(final.size()), TRUE) == CSTR_EQUAL;
}

// The object's own name as the system keeps it (the NT form): GetFinalPathNameByHandleW's source,
// asked directly because Wine's GetFinalPathNameByHandleW fails for paths beyond MAX_PATH.
static std::wstring final_path(HANDLE handle) {
  // The first try has room for the header plus 1024 wide characters.
  std::vector<BYTE> buffer(sizeof(OBJECT_NAME_INFORMATION) + 1024 * sizeof(wchar_t));
  for (int attempt = 0; attempt < 3; ++attempt) {
    ULONG need = 0;
    const NTSTATUS status = NtQueryObject(handle, ObjectNameInformation, buffer.data(),
                                          static_cast<ULONG>(buffer.size()), &need);
    // A non-negative NTSTATUS is success. Name.Length counts bytes, hence the division.
    if (status >= 0) {
      const auto* info = reinterpret_cast<const OBJECT_NAME_INFORMATION*>(buffer.data());
      return std::wstring(info->Name.Buffer, info->Name.Length / sizeof(wchar_t));
    }
    // When the call reports no larger need, the buffer doubles instead. Past 0x20000 bytes it
    // gives up with an empty name, which the step check treats as a mismatch.
    if (need <= buffer.size()) need = static_cast<ULONG>(buffer.size() * 2);
    if (need > 0x20000) return std::wstring();
    buffer.resize(need);
  }
  return std::wstring();
}

// Needs FILE_READ_ATTRIBUTES on the handle, which VelOpenRelative always asks for.
static bool attributes_of(HANDLE handle, DWORD* attributes) {
  FILE_BASIC_INFO info = {};
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info)) return false;
  *attributes = info.FileAttributes;
  return true;
}

HANDLE VelOpenRelative(HANDLE folder, const std::wstring& name, const VelRelativeOpen& how, DWORD* error,
                       bool* created) {
  if (created) *created = false;
  // UNICODE_STRING lengths are USHORT bytes. 32767 characters are 65534 bytes and still fit, while
  // one more would wrap. A separator would let the open reach below a step without checking it.
  if (name.empty() || name.size() > 32767 || name.find_first_of(L"\\/") != std::wstring::npos) {
    *error = ERROR_INVALID_NAME;
    return INVALID_HANDLE_VALUE;
  }
  UNICODE_STRING text;
  text.Buffer = const_cast<wchar_t*>(name.c_str());
  text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES object;
  // The folder handle is the RootDirectory, so the name is resolved below that object and not by a
  // path string.
  InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK status = {};
  HANDLE handle = INVALID_HANDLE_VALUE;
  // FILE_READ_ATTRIBUTES serves the check below. SYNCHRONIZE goes with
  // FILE_SYNCHRONOUS_IO_NONALERT. FILE_OPEN_REPARSE_POINT opens a link itself instead of its
  // target.
  const NTSTATUS result =
      NtCreateFile(&handle, how.access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &object, &status, nullptr,
                   FILE_ATTRIBUTE_NORMAL, how.share, how.disposition,
                   how.options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (result < 0) {
    *error = RtlNtStatusToDosError(result);
    if (*error == 0) *error = ERROR_GEN_FAILURE;
    return INVALID_HANDLE_VALUE;
  }
  // Owning the handle here closes it on every refusal below.
  UniqueFileHandle owned(handle);
  DWORD attributes = 0;
  if (!attributes_of(handle, &attributes)) {
    *error = GetLastError() ? GetLastError() : ERROR_GEN_FAILURE;
    return INVALID_HANDLE_VALUE;
  }
  // Both final paths are queried on every checked step. Either a reparse attribute or a final path
  // other than folder, "\" and name refuses the step.
  if (!how.allowReparse &&
      (!VelIsPlainObject(attributes) || !VelIsFinalPathOfStep(final_path(folder), name, final_path(handle)))) {
    *error = kVelReparseRefused;
    return INVALID_HANDLE_VALUE;
  }
  // Information holds the outcome of the disposition. FILE_OVERWRITTEN is reported as
  // ERROR_ALREADY_EXISTS, the way CreateFileW reports an overwrite.
  if (created) *created = status.Information == FILE_CREATED;
  *error = status.Information == FILE_OVERWRITTEN ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
  return owned.release();
}

UniqueFileHandle VelOpenRootFolder(const std::wstring& root) {
  // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder. This open follows links in the root
  // path, because only the steps below the root are checked.
  return UniqueFileHandle(CreateFileW(VelLongPath(root).c_str(), kVelFolderStepAccess, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Calls step(name) for each "\"-separated name of relative; stops when it returns false.
template <typename Step>
static bool for_each_step(const std::wstring& relative, Step step) {
  // Empty names from leading, doubled or trailing backslashes are skipped. For example, "\a\\b\"
  // visits "a" and then "b".
  size_t start = 0;
  while (start < relative.size()) {
    size_t end = relative.find(L'\\', start);
    if (end == std::wstring::npos) end = relative.size();
    if (end > start && !step(relative.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

// A handle of the walk's own to the root, so that each step may close the one before it.
static HANDLE duplicate_of(HANDLE handle) {
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return INVALID_HANDLE_VALUE;
  return copy;
}

UniqueFileHandle VelOpenFolderBelow(HANDLE root, const std::wstring& relative, bool create, DWORD* error) {
  *error = ERROR_SUCCESS;
  // For an empty relative path, the result is this duplicate of root itself.
  UniqueFileHandle current(duplicate_of(root));
  if (!current) {
    *error = GetLastError();
    return current;
  }
  // FILE_OPEN_IF makes a missing folder. FILE_DIRECTORY_FILE makes a file of that name fail the
  // step.
  const VelRelativeOpen how{kVelFolderStepAccess, kShareAll, create ? ULONG(FILE_OPEN_IF) : ULONG(FILE_OPEN),
                            FILE_DIRECTORY_FILE, false};
  for_each_step(relative, [&](const std::wstring& name) {
    // reset closes the step above once the next is open. A failed step leaves *error from
    // VelOpenRelative and ends the walk.
    current.reset(VelOpenRelative(current.get(), name, how, error));
    return static_cast<bool>(current);
  });
  // Clears any code a step left, such as ERROR_ALREADY_EXISTS, so a returned handle always comes
  // with ERROR_SUCCESS.
  if (current) *error = ERROR_SUCCESS;
  return current;
}

// Clears the read-only flag of a file through a handle that asks for nothing else (a read-only
// file may refuse an open for deletion).
static void clear_read_only(HANDLE folder, const std::wstring& name) {
  DWORD error = 0;
  // allowReparse is false, so a link keeps its flag and its target is never touched.
  const VelRelativeOpen how{FILE_WRITE_ATTRIBUTES, kShareAll, FILE_OPEN, FILE_NON_DIRECTORY_FILE, false};
  UniqueFileHandle file(VelOpenRelative(folder, name, how, &error));
  FILE_BASIC_INFO basic = {};
  // Returns quietly when the open fails or the flag is not set. A real problem surfaces at the
  // delete open.
  if (!file || !GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic) ||
      !(basic.FileAttributes & FILE_ATTRIBUTE_READONLY))
    return;
  FILE_BASIC_INFO change = {};
  change.FileAttributes = basic.FileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY);
  // Zero attributes in FILE_BASIC_INFO mean "no change", so a file whose only flag was read-only
  // is given FILE_ATTRIBUTE_NORMAL.
  if (change.FileAttributes == 0) change.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  SetFileInformationByHandle(file.get(), FileBasicInfo, &change, sizeof change);
}

// Whether name in folder is there but of the other kind than asked for.
static bool other_kind(HANDLE folder, const std::wstring& name, bool isFolder) {
  DWORD error = 0;
  // No extra access, no kind option, and reparse allowed: it opens whatever is there only to read
  // its attributes.
  const VelRelativeOpen look{0, kShareAll, FILE_OPEN, 0, true};
  UniqueFileHandle any(VelOpenRelative(folder, name, look, &error));
  DWORD attributes = 0;
  return any && attributes_of(any.get(), &attributes) && ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != isFolder;
}

DWORD VelDeleteInFolder(HANDLE folder, const std::wstring& name, bool isFolder) {
  // Runs first, because the delete open below may be refused while the flag is set.
  if (!isFolder) clear_read_only(folder, name);
  DWORD error = 0;
  // The kind option makes an object of the wrong kind fail the open. allowReparse lets a link be
  // deleted itself.
  const VelRelativeOpen how{DELETE, kShareAll, FILE_OPEN,
                            isFolder ? ULONG(FILE_DIRECTORY_FILE) : ULONG(FILE_NON_DIRECTORY_FILE), true};
  UniqueFileHandle target(VelOpenRelative(folder, name, how, &error));
  if (!target) {
    // A missing path to the name means the object is not there.
    if (error == ERROR_PATH_NOT_FOUND) return ERROR_FILE_NOT_FOUND;
    // A wrong-kind open can surface as ERROR_DIRECTORY or ERROR_ACCESS_DENIED. other_kind
    // separates that case, reported as not found, from a real refusal.
    if ((error == ERROR_DIRECTORY || error == ERROR_ACCESS_DENIED) && other_kind(folder, name, isFolder))
      return ERROR_FILE_NOT_FOUND;
    return error;
  }
  // Marks the object for deletion, which happens when target closes on return. A folder that is
  // not empty fails here.
  FILE_DISPOSITION_INFO dispose = {TRUE};
  if (!SetFileInformationByHandle(target.get(), FileDispositionInfo, &dispose, sizeof dispose))
    return GetLastError() ? GetLastError() : ERROR_GEN_FAILURE;
  return 0;
}

DWORD VelDeleteBelow(HANDLE root, const std::wstring& relative, bool folder) {
  // Splits at the last backslash. "a\b\c.txt" gives parent "a\b" and name "c.txt". "c.txt" gives
  // an empty parent, which opens root itself.
  const size_t slash = relative.rfind(L'\\');
  const std::wstring parentPart = slash == std::wstring::npos ? std::wstring() : relative.substr(0, slash);
  const std::wstring name = slash == std::wstring::npos ? relative : relative.substr(slash + 1);
  DWORD error = 0;
  UniqueFileHandle parent = VelOpenFolderBelow(root, parentPart, false, &error);
  // A missing parent folder means the object is not there.
  if (!parent) return error == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : error;
  return VelDeleteInFolder(parent.get(), name, folder);
}
