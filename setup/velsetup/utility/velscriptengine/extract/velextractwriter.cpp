// velextractwriter.cpp - folder creation, the file write sequence and the error-callback protocol.
#include "velextractwriter.h"

#include <winternl.h>

#include "velpath.h"

constexpr DWORD kWritePiece = 4u << 20;
// High half holds a Unix mode when this bit is set (archives made on Unix-like systems).
constexpr DWORD kUnixExtension = 0x8000;
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                      FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_TEMPORARY |
                                      FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// Attributes that make CREATE_ALWAYS refuse an existing file.
constexpr DWORD kBlockingAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

static bool is_separator(wchar_t c) { return c == L'/' || c == L'\\'; }

// The Windows attributes an entry asks for, in the form SetFileAttributesW gives them.
static DWORD windows_attributes(DWORD stored) {
  if ((stored & kUnixExtension) && (stored >> 16)) stored &= 0x7FFF;
  stored &= kSettableAttributes;
  if (stored == 0) return FILE_ATTRIBUTE_NORMAL;
  if (stored != FILE_ATTRIBUTE_NORMAL) stored &= ~DWORD(FILE_ATTRIBUTE_NORMAL);
  return stored;
}

const wchar_t* CExtractWriter::ApiPath(const std::wstring& path) {
  if (path.size() < MAX_PATH - 12) return path.c_str();
  // Too long for the classic limit: the whole path, made absolute, behind the "\\?\" prefix.
  DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  std::wstring full(need, L'\0');
  DWORD got = need ? GetFullPathNameW(path.c_str(), need, &full[0], nullptr) : 0;
  full.resize(got < need ? got : 0);
  longPath_ = full.empty() ? path : VelLongPath(full);
  return longPath_.c_str();
}

void CExtractWriter::CreateFolderOnce(const std::wstring& folder) {
  if (folders_.insert(folder).second) CreateDirectoryW(ApiPath(folder), nullptr);
}

void CExtractWriter::MakeParents(std::wstring& path, size_t nameStart) {
  size_t last = std::wstring::npos;
  for (size_t i = nameStart; i < path.size(); ++i)
    if (is_separator(path[i])) {
      path[i] = L'\\';
      last = i;
    }
  if (last == std::wstring::npos) return;
  // Entries of one folder usually follow each other: nothing to do for the second and later.
  if (lastParent_.size() == last && path.compare(0, last, lastParent_) == 0) return;
  for (size_t i = nameStart; i <= last; ++i)
    if (path[i] == L'\\') CreateFolderOnce(path.substr(0, i));
  lastParent_.assign(path, 0, last);
}

void CExtractWriter::MakeFolder(const std::wstring& path) { CreateFolderOnce(path); }

// Names the Win32 layer would rewrite (a trailing dot or space is dropped) go through it.
static bool plain_leaf(const wchar_t* leaf, size_t length) {
  return length > 0 && leaf[length - 1] != L'.' && leaf[length - 1] != L' ';
}

// What CreateFileW(CREATE_ALWAYS) does, relative to a handle of the file's folder: the system then
// resolves one name instead of the whole path (under Wine, a stat per folder above it per file).
// INVALID_HANDLE_VALUE with *error = 0 when this way does not apply.
HANDLE CExtractWriter::CreateInParent(const std::wstring& path, DWORD* error) {
  *error = 0;
  const size_t slash = path.rfind(L'\\');
  if (slash == std::wstring::npos || !plain_leaf(path.c_str() + slash + 1, path.size() - slash - 1) ||
      path.size() - slash - 1 > 32767)
    return INVALID_HANDLE_VALUE;
  if (!parent_ || path.compare(0, slash, parentPath_) != 0) {
    parentPath_.assign(path, 0, slash);
    parent_.reset(CreateFileW(ApiPath(parentPath_), FILE_TRAVERSE | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  }
  if (!parent_) return INVALID_HANDLE_VALUE;
  UNICODE_STRING name;
  name.Buffer = const_cast<wchar_t*>(path.c_str() + slash + 1);
  name.Length = name.MaximumLength = static_cast<USHORT>((path.size() - slash - 1) * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, parent_.get(), nullptr);
  IO_STATUS_BLOCK status = {};
  HANDLE handle = INVALID_HANDLE_VALUE;
  const NTSTATUS result = NtCreateFile(&handle, FILE_GENERIC_WRITE | FILE_READ_ATTRIBUTES, &attributes, &status,
                                       nullptr, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ, FILE_OVERWRITE_IF,
                                       FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (result < 0) {
    *error = RtlNtStatusToDosError(result);
    if (*error == 0) *error = ERROR_GEN_FAILURE;
    return INVALID_HANDLE_VALUE;
  }
  // As CreateFileW reports an overwritten file.
  *error = status.Information == FILE_OVERWRITTEN ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
  return handle;
}

bool CExtractWriter::Create(const std::wstring& path) {
  const wchar_t* api = nullptr;
  auto create = [&] {
    DWORD error = 0;
    HANDLE handle = CreateInParent(path, &error);
    if (handle == INVALID_HANDLE_VALUE && error == 0) {
      if (!api) api = ApiPath(path);
      handle = CreateFileW(api, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      error = GetLastError();
    }
    file_.reset(handle);
    // CREATE_ALWAYS reports an overwritten file this way.
    overwrote_ = file_ && error == ERROR_ALREADY_EXISTS;
    SetLastError(error);
    return static_cast<bool>(file_);
  };
  if (create()) return true;
  if (GetLastError() != ERROR_ACCESS_DENIED) return false;
  // An existing read-only (or hidden or system) file: clear those bits and overwrite it. Probing
  // only after a refusal keeps the common case to one call.
  if (!api) api = ApiPath(path);
  const DWORD attrs = GetFileAttributesW(api);
  const DWORD cleared = attrs & ~kBlockingAttributes;
  if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY) || attrs == cleared ||
      !SetFileAttributesW(api, cleared ? cleared : FILE_ATTRIBUTE_NORMAL)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return create();
}

CExtractWriter::Begin CExtractWriter::BeginFile(const std::wstring& path) {
  current_ = &path;
  if (Create(path)) return Begin::Open;
  const DWORD error = GetLastError();
  if (!callbacks_.onError) return Begin::Fail;
  switch (callbacks_.onError(path, error)) {
    case 0: return Create(path) ? Begin::Open : Begin::Fail;
    case 1: return Begin::Skip;
    default: return Begin::Fail;
  }
}

bool CExtractWriter::Append(const Byte* data, size_t size) {
  while (size > 0) {
    const DWORD piece = size < kWritePiece ? static_cast<DWORD>(size) : kWritePiece;
    DWORD written = 0;
    if (!WriteFile(file_.get(), data, piece, &written, nullptr)) return false;
    if (written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

bool CExtractWriter::FinishFile(const ArchiveEntry& entry) {
  // One call for time and attributes, on the open handle. A new file is "archive" already; an
  // overwritten one may keep what it had (Wine keeps hidden and read-only), so it always gets them.
  FILE_BASIC_INFO info = {};
  bool change = false;
  if (entry.hasTime) {
    info.LastWriteTime.LowPart = entry.mtimeLow;
    info.LastWriteTime.HighPart = static_cast<LONG>(entry.mtimeHigh);
    change = true;
  }
  if (entry.hasAttrib) {
    const DWORD attrs = windows_attributes(entry.attrib);
    if (overwrote_ || attrs != FILE_ATTRIBUTE_ARCHIVE) {
      info.FileAttributes = attrs;
      change = true;
    }
  }
  if (change) SetFileInformationByHandle(file_.get(), FileBasicInfo, &info, sizeof info);
  const HANDLE handle = file_.release();
  // Closed by hand: a failed close (delayed write error) must fail the file.
  if (!CloseHandle(handle) && GetLastError() != 0) return false;
  if (callbacks_.onFile) callbacks_.onFile(*current_);
  return true;
}

void CExtractWriter::AbandonFile() {
  if (!file_) return;
  file_.reset();
  DeleteFileW(ApiPath(*current_));
}
