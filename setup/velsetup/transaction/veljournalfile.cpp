// veljournalfile.cpp - the journal's file: location through known folders, the protected folder,
// append and flush, and the recovering reader's checks.
#include "veljournalfile.h"

#include <aclapi.h>
#include <algorithm>
#include <sddl.h>
#include <shlobj.h>

#include "debugtrace.h"
#include "velpath.h"

// Owner the administrators; SYSTEM and the administrators full control, inherited; nothing else
// (protected: nothing inherited from ProgramData, whose rules let users create).
static const wchar_t kProtectedFolderSddl[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
// The same rules without the owner part, for a folder that already exists: only its DACL is
// replaced, and the owner stays as it is.
static const wchar_t kProtectedDaclSddl[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

static std::wstring known_folder(const KNOWNFOLDERID& id) {
  PWSTR path = nullptr;
  std::wstring result;
  // KF_FLAG_DONT_VERIFY returns the path without checking or creating the folder; a failure gives
  // "", which every caller turns into an empty path.
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path) result = path;
  // SHGetKnownFolderPath requires the caller to free the buffer even on failure, and freeing null
  // is allowed.
  CoTaskMemFree(path);
  return result;
}

static std::wstring velsetup_folder(VelJournalScope scope) {
  const std::wstring base =
      known_folder(scope == VelJournalScope::kMachine ? FOLDERID_ProgramData : FOLDERID_LocalAppData);
  return base.empty() ? std::wstring() : VelJoinPath(base, L"Velsetup");
}

std::wstring VelJournalFolder(VelJournalScope scope) {
  const std::wstring velsetup = velsetup_folder(scope);
  return velsetup.empty() ? std::wstring() : VelJoinPath(velsetup, L"Journal");
}

std::wstring VelJournalPath(VelJournalScope scope, const std::wstring& productId) {
  const std::wstring folder = VelJournalFolder(scope);
  if (folder.empty()) return std::wstring();
  std::wstring name;
  // Only ASCII letters, digits, '.', '_' and '-' survive, e.g. "My App/2.0" keeps M,y,A,p,p,2,.,0
  // and gives "MyApp2.0.journal".
  for (wchar_t c : productId)
    if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'.' ||
        c == L'_' || c == L'-')
      name += c;
  // A name left empty or made only of dots, e.g. "::" or "..", becomes "product.journal".
  if (name.empty() || name.find_first_not_of(L'.') == std::wstring::npos) name = L"product";
  return VelJoinPath(folder, name + L".journal");
}

// True only for the full token of a split UAC pair; any failure, or a default (unsplit) token,
// gives false.
bool VelProcessIsSplitElevated() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  const UniqueHandle token(raw);
  TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
  DWORD size = 0;
  return GetTokenInformation(token.get(), TokenElevationType, &type, sizeof type, &size) &&
         type == TokenElevationTypeFull;
}

VelJournalScope VelJournalFolderFor(VelJournalScope installScope) {
  // An elevated split-token process always journals in the machine folder, whatever the install
  // scope.
  return VelProcessIsSplitElevated() ? VelJournalScope::kMachine : installScope;
}

// A folder that exists must be a plain folder, never a link planted to lead the writes elsewhere.
static bool is_plain_folder(const std::wstring& path) {
  // A missing path gives false with GetFileAttributesW's error; a file or reparse point gives
  // ERROR_REPARSE_ATTRIBUTE_CONFLICT.
  const DWORD attributes = GetFileAttributesW(VelLongPath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    SetLastError(ERROR_REPARSE_ATTRIBUTE_CONFLICT);
    return false;
  }
  return true;
}

static bool make_folder(const std::wstring& path, LPSECURITY_ATTRIBUTES security) {
  if (CreateDirectoryW(VelLongPath(path).c_str(), security)) return true;
  // The security passed in applies only to a new folder; an existing plain folder is accepted with
  // the rules it has.
  return GetLastError() == ERROR_ALREADY_EXISTS && is_plain_folder(path);
}

// Someone may have made the folder first (users may create folders in ProgramData): its rules
// are set again, so only SYSTEM and the administrators can reach the journals below it.
static bool protect_existing(const std::wstring& path) {
  UniqueLocal sd;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kProtectedDaclSddl, SDDL_REVISION_1,
                                                            reinterpret_cast<PSECURITY_DESCRIPTOR*>(sd.put()), nullptr))
    return false;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  // The result is not checked: the descriptor comes from the fixed SDDL above, whose "D:" part
  // always yields a DACL.
  GetSecurityDescriptorDacl(sd.get(), &present, &dacl, &defaulted);
  // SetNamedSecurityInfoW takes a non-const string, so it gets a copy of path.
  std::wstring name = path;
  const DWORD error = SetNamedSecurityInfoW(&name[0], SE_FILE_OBJECT,
                                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                            nullptr, nullptr, dacl, nullptr);
  if (error != ERROR_SUCCESS) {
    DebugTrace(L"journal folder %ls: its access rules could not be set (%lu)", path.c_str(), error);
    SetLastError(error);
    return false;
  }
  return true;
}

static bool make_protected_folder(const std::wstring& path) {
  UniqueLocal sd;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kProtectedFolderSddl, SDDL_REVISION_1,
                                                            reinterpret_cast<PSECURITY_DESCRIPTOR*>(sd.put()), nullptr))
    return false;
  SECURITY_ATTRIBUTES security = {sizeof security, sd.get(), FALSE};
  if (CreateDirectoryW(VelLongPath(path).c_str(), &security)) return true;
  // When the process may not make the administrators the owner, the folder is made with default
  // rules and then only its DACL is replaced.
  if (GetLastError() == ERROR_INVALID_OWNER) return make_folder(path, nullptr) && protect_existing(path);
  if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  // An existing folder is checked to be plain before its rules are rewritten, so a link cannot
  // turn the rule change onto another folder.
  return is_plain_folder(path) && protect_existing(path);
}

bool VelPrepareJournalFolder(VelJournalScope scope) {
  const std::wstring velsetup = velsetup_folder(scope);
  if (velsetup.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  const bool made = scope == VelJournalScope::kMachine ? make_protected_folder(velsetup) : make_folder(velsetup, nullptr);
  // Journal is made with default rules: in the machine scope it inherits the protected,
  // inheritable (OICI) rules of Velsetup.
  return made && make_folder(VelJoinPath(velsetup, L"Journal"), nullptr);
}

// ---------------------------------------------------------------- the writer

bool VelJournalFile::Create(const std::wstring& path, const std::string& header) {
  // No DELETE right: readers may look at the journal while it is written (it is deleted by name).
  file_.reset(CreateFileW(VelLongPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  // CREATE_NEW fails with ERROR_FILE_EXISTS when a journal is already there, which
  // VelTransactionBegin takes as an unfinished install to recover.
  if (!file_) return false;
  path_ = path;
  // size_ counts only whole records; Append cuts the file back to it after a failed write.
  size_ = 0;
  if (Append(header, true)) return true;
  // The error is kept across Remove, whose delete would replace it.
  const DWORD error = GetLastError();
  Remove();
  SetLastError(error);
  return false;
}

// A record written in part (a full disk) is cut off again, so the next one follows the last whole one.
bool VelJournalFile::Append(const std::string& bytes, bool flush) {
  if (!file_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    // Written in chunks of at most 1 MiB, since WriteFile takes a DWORD count.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    if (!WriteFile(file_.get(), bytes.data() + done, chunk, &written, nullptr) || written == 0) {
      // A WriteFile that reports success with 0 bytes written counts as a full disk.
      const DWORD error = written == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_DISK_FULL : GetLastError();
      LARGE_INTEGER end;
      end.QuadPart = static_cast<LONGLONG>(size_);
      // E.g. size_ 4096 and a 300-byte record failing after 200 bytes: the pointer goes back to
      // 4096 and the 200 bytes are cut off.
      if (SetFilePointerEx(file_.get(), end, nullptr, FILE_BEGIN)) SetEndOfFile(file_.get());
      SetLastError(error);
      return false;
    }
    done += written;
  }
  size_ += bytes.size();
  // A failed flush returns false, though the bytes are already in the file and counted in size_.
  return !flush || Flush();
}

bool VelJournalFile::Flush() { return file_ && FlushFileBuffers(file_.get()); }

// A recovery that opens it between the close and the delete replays it again: every step is
// idempotent, and a journal ending in the commit mark is only cleaned up.
void VelJournalFile::Remove() {
  if (!file_) return;
  // The handle is closed before the delete: it was opened without FILE_SHARE_DELETE, so deleting
  // by name would otherwise fail.
  file_.reset();
  if (!DeleteFileW(VelLongPath(path_).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
    DebugTrace(L"journal %ls: cannot be deleted (%lu)", path_.c_str(), GetLastError());
  // Path() is empty afterwards, and a second Remove does nothing.
  path_.clear();
}

// ---------------------------------------------------------------- the recovering reader

static bool is_sid(PSID owner, WELL_KNOWN_SID_TYPE type) {
  BYTE buffer[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof buffer;
  return CreateWellKnownSid(type, nullptr, buffer, &size) && EqualSid(owner, buffer);
}

static bool is_process_user(PSID owner) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  const UniqueHandle token(raw);
  // Room for TOKEN_USER plus the largest SID; a larger answer makes GetTokenInformation fail,
  // which gives false.
  BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  if (!GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &size)) return false;
  return EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) != FALSE;
}

static bool trusted_owner(HANDLE file) {
  PSID owner = nullptr;
  UniqueLocal sd;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      reinterpret_cast<PSECURITY_DESCRIPTOR*>(sd.put())) != ERROR_SUCCESS ||
      !owner)
    return false;
  // Accepted owners: SYSTEM, the administrators, or the user this process runs as.
  return is_sid(owner, WinLocalSystemSid) || is_sid(owner, WinBuiltinAdministratorsSid) || is_process_user(owner);
}

static bool read_all(HANDLE file, std::string* bytes) {
  LARGE_INTEGER size = {};
  // Files above 2 GiB are refused; a read that returns 0 bytes before the end (the file shrank)
  // gives false.
  if (!GetFileSizeEx(file, &size) || size.QuadPart > (1LL << 31)) return false;
  bytes->assign(static_cast<size_t>(size.QuadPart), '\0');
  size_t done = 0;
  while (done < bytes->size()) {
    DWORD got = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes->size() - done, 1u << 20));
    if (!ReadFile(file, &(*bytes)[done], chunk, &got, nullptr) || got == 0) return false;
    done += got;
  }
  return true;
}

VelJournalOpenResult VelOpenJournalForRecovery(const std::wstring& path, UniqueFileHandle* file, std::string* bytes) {
  // Share mode 0: a writer still holding the journal makes this open fail with a sharing violation
  // (kBusy), and while it is open no one else can change it.
  file->reset(CreateFileW(VelLongPath(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL, 0, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!*file) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return VelJournalOpenResult::kMissing;
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return VelJournalOpenResult::kBusy;
    DebugTrace(L"journal %ls: cannot be opened (%lu)", path.c_str(), error);
    return VelJournalOpenResult::kFailed;
  }
  BY_HANDLE_FILE_INFORMATION info = {};
  // Refused: a reparse point (opened itself, not followed), a directory, a file with more than one
  // hard link, or an owner outside the accepted three.
  if (!GetFileInformationByHandle(file->get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) || info.nNumberOfLinks > 1 ||
      !trusted_owner(file->get())) {
    file->reset();
    return VelJournalOpenResult::kRefused;
  }
  if (!read_all(file->get(), bytes)) {
    file->reset();
    return VelJournalOpenResult::kFailed;
  }
  return VelJournalOpenResult::kOpened;
}

bool VelDeleteRecoveredJournal(UniqueFileHandle* file, const std::wstring& path) {
  FILE_DISPOSITION_INFO dispose = {TRUE};
  // The delete is asked through the open handle, so the file that was checked is the one removed
  // when the handle closes.
  const bool marked = *file && SetFileInformationByHandle(file->get(), FileDispositionInfo, &dispose, sizeof dispose);
  file->reset();
  // Without that handle mark, the file is deleted by name instead; a file already gone counts as
  // deleted.
  return marked || DeleteFileW(VelLongPath(path).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}
