// velextractwriter.cpp - folders opened step by step, the file write sequence and the error-callback protocol.
#include "velextractwriter.h"

#include <cstring>

#include <winternl.h>

#include "debugtrace.h"
#include "velnoreparse.h"
#include "veltransaction.h"

constexpr DWORD kWritePiece = 4u << 20;
// High half holds a Unix mode when this bit is set (archives made on Unix-like systems).
constexpr DWORD kUnixExtension = 0x8000;
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                      FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_TEMPORARY |
                                      FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// Attributes that make an overwrite refuse an existing file.
constexpr DWORD kBlockingAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

static bool is_separator(wchar_t c) { return c == L'/' || c == L'\\'; }

// The Windows attributes an entry asks for, in the form SetFileAttributesW gives them.
static DWORD windows_attributes(DWORD stored) {
  if ((stored & kUnixExtension) && (stored >> 16)) stored &= 0x7FFF;
  stored &= kSettableAttributes;
  if (stored == 0) return FILE_ATTRIBUTE_NORMAL;
  if (stored != FILE_ATTRIBUTE_NORMAL) stored &= ~DWORD(FILE_ATTRIBUTE_NORMAL);
  return stored;
}

static DWORD last_error_or(DWORD fallback) { return GetLastError() ? GetLastError() : fallback; }

static std::wstring without_trailing_separators(std::wstring path) {
  while (path.size() > 3 && is_separator(path.back())) path.pop_back();
  return path;
}

CVelExtractWriter::CVelExtractWriter(const VelExtractCallbacks& callbacks, const std::wstring& destination)
    : callbacks_(callbacks),
      destination_(without_trailing_separators(destination)),
      journal_(VelJournalRecording()),
      root_(VelOpenRootFolder(destination)) {
  if (!root_) rootError_ = GetLastError() ? GetLastError() : ERROR_PATH_NOT_FOUND;
  // The destination exists, so nothing is recorded; a journal that refuses (a rollback under way)
  // stops the extraction before its first change.
  if (root_ && !VelJournalBeforeCreateFolder(destination_)) {
    rootError_ = last_error_or(ERROR_CANCELLED);
    root_.reset();
  }
  openOk_ = static_cast<bool>(root_);
  folderError_ = rootError_;
}

HANDLE CVelExtractWriter::CurrentFolder() const { return open_.empty() ? root_.get() : open_.back().handle.get(); }

// Keeps the folders shared with the one entered last open and opens (making them where missing)
// the rest, each relative to the one above.
bool CVelExtractWriter::EnterFolder(const std::wstring& relative) {
  if (openOk_ && relative == openPath_) return true;
  std::vector<std::wstring> names;
  for (size_t start = 0; start < relative.size();) {
    size_t end = relative.find(L'\\', start);
    if (end == std::wstring::npos) end = relative.size();
    if (end > start) names.push_back(relative.substr(start, end - start));
    start = end + 1;
  }
  size_t keep = 0;
  while (openOk_ && keep < names.size() && keep < open_.size() && open_[keep].name == names[keep]) ++keep;
  open_.resize(keep);
  openPath_ = relative;
  openOk_ = static_cast<bool>(root_);
  folderError_ = root_ ? ERROR_SUCCESS : rootError_;
  if (openOk_ && keep < names.size() && !JournalFolder(relative)) {
    openOk_ = false;
    return false;
  }
  const VelRelativeOpen how{kVelFolderStepAccess, kShareAll, FILE_OPEN_IF, FILE_DIRECTORY_FILE, false};
  for (size_t i = keep; openOk_ && i < names.size(); ++i) {
    DWORD error = 0;
    UniqueFileHandle folder(VelOpenRelative(CurrentFolder(), names[i], how, &error));
    if (!folder) {
      folderError_ = error;
      openOk_ = false;
      break;
    }
    open_.push_back({names[i], std::move(folder)});
  }
  return openOk_;
}

void CVelExtractWriter::MakeParents(std::wstring& path, size_t nameStart) {
  size_t last = std::wstring::npos;
  for (size_t i = nameStart; i < path.size(); ++i)
    if (is_separator(path[i])) {
      path[i] = L'\\';
      last = i;
    }
  EnterFolder(last == std::wstring::npos ? std::wstring() : path.substr(nameStart, last - nameStart));
}

void CVelExtractWriter::MakeFolder(const std::wstring& path, size_t nameStart) {
  if (!EnterFolder(path.substr(nameStart)))
    DebugTrace(L"VelExtractArchiveToFolder: folder %s not made: %u\r\n", path.c_str(), (unsigned)folderError_);
}

// Folders about to be made below the destination are journaled (one lookup when a folder the
// transaction made covers them).
bool CVelExtractWriter::JournalFolder(const std::wstring& relative) {
  if (!journal_) return true;
  const std::wstring full = destination_ + L'\\' + relative;
  if (VelJournalCovers(full) || VelJournalBeforeCreateFolder(full)) return true;
  folderError_ = last_error_or(ERROR_CANCELLED);
  DebugTrace(L"VelExtractArchiveToFolder: folder %s cannot be journaled: %u\r\n", full.c_str(), (unsigned)folderError_);
  return false;
}

// FILE_RENAME_INFORMATION as the system takes it (not every SDK declares it).
struct RenameInformation {
  BOOLEAN replaceIfExists;
  HANDLE rootDirectory;
  ULONG fileNameLength;
  WCHAR fileName[1];
};
constexpr int kFileRenameInformation = 10;
using NtSetInformationFileFn = LONG(NTAPI*)(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, int);

// Renames the file open as file to name in folder, never replacing anything there: the system's own
// call, since the Win32 one drops the folder handle on some systems.
static bool rename_in_folder(HANDLE file, HANDLE folder, const std::wstring& name, DWORD* error) {
  static const auto setInformation = reinterpret_cast<NtSetInformationFileFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtSetInformationFile")));
  if (!setInformation) {
    *error = ERROR_PROC_NOT_FOUND;
    return false;
  }
  const size_t bytes = name.size() * sizeof(wchar_t);
  std::vector<BYTE> buffer(sizeof(RenameInformation) + bytes);
  auto* info = reinterpret_cast<RenameInformation*>(buffer.data());
  info->replaceIfExists = FALSE;
  info->rootDirectory = folder;
  info->fileNameLength = static_cast<ULONG>(bytes);
  std::memcpy(info->fileName, name.data(), bytes);
  IO_STATUS_BLOCK io = {};
  const LONG status = setInformation(file, &io, info, static_cast<ULONG>(buffer.size()), kFileRenameInformation);
  if (status >= 0) return true;
  *error = RtlNtStatusToDosError(status);
  DebugTrace(L"VelExtractArchiveToFolder: rename to %s failed: 0x%08x\r\n", name.c_str(), (unsigned)status);
  return false;
}

// The file about to be written at path (leaf_ in the folder entered last): a new one is recorded
// as created; an existing one is recorded and renamed aside. False with *error: nothing written.
bool CVelExtractWriter::JournalFile(const std::wstring& path, DWORD* error) {
  asideLeaf_.clear();
  if (!journal_ || !openOk_ || VelJournalCovers(path)) return true;
  const VelRelativeOpen how{DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll, FILE_OPEN,
                            FILE_NON_DIRECTORY_FILE, false};
  UniqueFileHandle existing(VelOpenRelative(CurrentFolder(), leaf_, how, error));
  if (!existing) {
    // In use without delete sharing, or a link: the writer's error path.
    if (*error != ERROR_FILE_NOT_FOUND && *error != ERROR_PATH_NOT_FOUND) return false;
    if (VelJournalRecordCreatedFile(path)) return true;
    *error = last_error_or(ERROR_CANCELLED);
    return false;
  }
  const std::wstring aside = VelJournalAsidePath(path);
  if (aside.empty() || !VelJournalRecordAside(path, aside)) {
    *error = last_error_or(ERROR_CANCELLED);
    return false;
  }
  const std::wstring asideLeaf = aside.substr(aside.find_last_of(L'\\') + 1);
  if (!rename_in_folder(existing.get(), CurrentFolder(), asideLeaf, error)) return false;
  asideLeaf_ = asideLeaf;
  return true;
}

// The replaced file back under its name (its replacement was not written): a commit then keeps it.
void CVelExtractWriter::RestoreAside() {
  if (asideLeaf_.empty() || !openOk_) return;
  DWORD error = 0;
  const VelRelativeOpen how{DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll, FILE_OPEN,
                            FILE_NON_DIRECTORY_FILE, false};
  UniqueFileHandle aside(VelOpenRelative(CurrentFolder(), asideLeaf_, how, &error));
  if (!aside || !rename_in_folder(aside.get(), CurrentFolder(), leaf_, &error))
    DebugTrace(L"VelExtractArchiveToFolder: %s not put back: %u\r\n", asideLeaf_.c_str(), (unsigned)error);
  asideLeaf_.clear();
}

// The file created (or overwritten) in the folder entered last; *error as CreateFileW reports it.
bool CVelExtractWriter::Create(const std::wstring& leaf, DWORD* error) {
  file_.reset();
  if (!openOk_) {
    *error = folderError_;
    return false;
  }
  // DELETE: a file whose bytes cannot all be written is deleted through its own handle.
  const VelRelativeOpen how{FILE_GENERIC_WRITE | DELETE, FILE_SHARE_READ, FILE_OVERWRITE_IF, FILE_NON_DIRECTORY_FILE,
                            false};
  file_.reset(VelOpenRelative(CurrentFolder(), leaf, how, error));
  overwrote_ = file_ && *error == ERROR_ALREADY_EXISTS;
  return static_cast<bool>(file_);
}

// An existing read-only (or hidden or system) file: those bits cleared through a handle of its own.
bool CVelExtractWriter::ClearBlockingAttributes(const std::wstring& leaf) {
  DWORD error = 0;
  const VelRelativeOpen how{FILE_WRITE_ATTRIBUTES, kShareAll, FILE_OPEN, FILE_NON_DIRECTORY_FILE, false};
  UniqueFileHandle existing(VelOpenRelative(CurrentFolder(), leaf, how, &error));
  FILE_BASIC_INFO info = {};
  if (!existing || !GetFileInformationByHandleEx(existing.get(), FileBasicInfo, &info, sizeof info)) return false;
  const DWORD cleared = info.FileAttributes & ~kBlockingAttributes;
  if (cleared == info.FileAttributes) return false;
  FILE_BASIC_INFO change = {};
  change.FileAttributes = cleared ? cleared : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(existing.get(), FileBasicInfo, &change, sizeof change) != 0;
}

CVelExtractWriter::Begin CVelExtractWriter::BeginFile(const std::wstring& path) {
  current_ = &path;
  leaf_ = path.substr(path.rfind(L'\\') + 1);
  for (int attempt = 0;; ++attempt) {
    DWORD error = 0;
    if (JournalFile(path, &error)) {
      if (Create(leaf_, &error)) return Begin::Open;
      // Probing only after a refusal keeps the common case to one call.
      if (error == ERROR_ACCESS_DENIED && ClearBlockingAttributes(leaf_) && Create(leaf_, &error)) return Begin::Open;
      RestoreAside();
    }
    if (error == kVelReparseRefused) {
      // Not a file in use but a link planted below the destination: nothing to retry or move aside.
      DebugTrace(L"VelExtractArchiveToFolder: %s passes through a reparse point, refused!\r\n", path.c_str());
      return Begin::Fail;
    }
    if (attempt > 0 || !callbacks_.onError) return Begin::Fail;
    switch (callbacks_.onError(path, error)) {
      case 0:
        // The folder above may exist by now: entered afresh when it could not be before.
        if (!openOk_) EnterFolder(openPath_);
        continue;
      case 1: return Begin::Skip;
      default: return Begin::Fail;
    }
  }
}

bool CVelExtractWriter::Append(const Byte* data, size_t size) {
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

bool CVelExtractWriter::FinishFile(const VelArchiveEntry& entry) {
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
  asideLeaf_.clear();
  if (callbacks_.onFile) callbacks_.onFile(*current_);
  return true;
}

void CVelExtractWriter::AbandonFile() {
  bool marked = false;
  if (file_) {
    FILE_DISPOSITION_INFO dispose = {TRUE};
    marked = SetFileInformationByHandle(file_.get(), FileDispositionInfo, &dispose, sizeof dispose) != 0;
    file_.reset();
  }
  // Closed already (or not deletable through its handle): by name, in the folder it was made in.
  if (!marked && openOk_ && !leaf_.empty()) VelDeleteInFolder(CurrentFolder(), leaf_, false);
  RestoreAside();
}
