// uiresource.cpp - the process-wide skin location and the reading of skin files through it.
#include "uiresource.h"

#include <memory>

#include "velhandle.h"
#include "velstring.h"
#include "zipreader.h"

namespace VelUI {

// SetSkinArchive stores this name as the zip name to mark an in-memory archive. use_archive never
// tries to open a file by this name.
static const wchar_t kMemoryArchive[] = L"membuffer";
// An archive file is read whole: more than this is no skin.
static const size_t kArchiveFileLimit = 256u << 20;
// Longer requested names are never found.
static const size_t kEntryNameLimit = 255;

namespace {

// An open archive: its reader and, for an archive file, the bytes it reads.
struct Archive {
  // Declared before reader, so it is destroyed after reader.
  std::vector<unsigned char> fileBytes;
  CZipReader reader;
};

// The path prefixes both plain skin files and the archive file. An empty zipName means skin files
// are read from disk. cached keeps the opened archive in kept.
struct Location {
  std::wstring path;
  std::wstring zipName;
  std::string password;  // ANSI, as traditional zip encryption wants it
  bool cached = false;
  HMODULE module = nullptr;
  std::unique_ptr<Archive> kept;
};

}  // namespace

// A function-local static, built on first use and shared by every function below.
static Location& location() {
  static Location l;
  return l;
}

// Sets status on every path; bytes may be resized even when the read then fails.
static bool read_whole_file(const std::wstring& path, size_t limit, std::vector<unsigned char>& bytes,
                            SkinReadStatus& status) {
  UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size = {};
  // An invalid handle and a failed size query both report kFileOpenFailed.
  if (!file || !GetFileSizeEx(file.get(), &size)) {
    status = SkinReadStatus::kFileOpenFailed;
    return false;
  }
  if (size.QuadPart == 0) {
    status = SkinReadStatus::kEmpty;
    return false;
  }
  if (static_cast<unsigned long long>(size.QuadPart) > limit) {
    status = SkinReadStatus::kTooLarge;
    return false;
  }
  bytes.resize(static_cast<size_t>(size.QuadPart));
  DWORD got = 0;
  // One ReadFile call must deliver every byte; a short read is a failure. Both limits used by this
  // file fit in a DWORD.
  if (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size()) {
    status = SkinReadStatus::kReadFailed;
    return false;
  }
  status = SkinReadStatus::kOk;
  return true;
}

// Reads the file at path + zipName whole, up to 256 MiB, then opens it. Any failure gives nullptr,
// and the read status is dropped.
static std::unique_ptr<Archive> open_archive_file() {
  const Location& l = location();
  auto archive = std::make_unique<Archive>();
  SkinReadStatus status;
  if (!read_whole_file(l.path + l.zipName, kArchiveFileLimit, archive->fileBytes, status) ||
      !archive->reader.Open(archive->fileBytes.data(), archive->fileBytes.size()))
    return nullptr;
  return archive;
}

// The kept archive, or one opened for this use into `owned` (closed when that goes).
static const Archive* use_archive(std::unique_ptr<Archive>& owned) {
  Location& l = location();
  if (l.kept) return l.kept.get();
  // Memory that did not open as an archive is no file to try.
  if (l.zipName == kMemoryArchive) return nullptr;
  // The new archive moves into kept only when caching is on. Otherwise it stays in the caller's
  // owned and closes when that goes.
  owned = open_archive_file();
  if (owned && l.cached) {
    l.kept = std::move(owned);
    return l.kept.get();
  }
  return owned.get();
}

// For example, L"img\\btn.png" becomes the entry name "img/btn.png".
static std::string entry_name(const std::wstring& name) {
  std::string utf8 = VelWideToUtf8(name);
  for (char& c : utf8)
    if (c == '\\') c = '/';
  return utf8;
}

void SetResourcePath(const std::wstring& path) { location().path = path; }
const std::wstring& GetResourcePath() { return location().path; }

void SetResourceZip(const std::wstring& name, bool cached, const std::wstring& password) {
  Location& l = location();
  // Dropping the kept archive makes the next use open the newly named one.
  l.kept.reset();
  l.zipName = name;
  l.cached = cached;
  l.password = VelWideToAnsi(password);
}

void SetSkinArchive(const void* bytes, size_t size, const std::wstring& password) {
  Location& l = location();
  // Once a memory archive is set, later calls are ignored until SetResourceZip or
  // ShutdownResources changes zipName.
  if (l.zipName == kMemoryArchive) return;
  l.kept.reset();
  l.zipName = kMemoryArchive;
  l.cached = true;
  l.password = VelWideToAnsi(password);
  auto archive = std::make_unique<Archive>();
  // If Open fails, kept stays empty while zipName stays the memory name. use_archive then returns
  // nullptr, and reads report kArchiveOpenFailed.
  if (archive->reader.Open(static_cast<const unsigned char*>(bytes), size)) l.kept = std::move(archive);
}

void SetResourceModule(HMODULE module) { location().module = module; }
HMODULE GetResourceModule() { return location().module; }
bool HasResourceArchive() { return !location().zipName.empty(); }
bool IsResourceArchiveCached() { return location().cached && HasResourceArchive(); }

bool ExistsInArchive(const std::wstring& name) {
  if (!HasResourceArchive()) return false;
  const std::string wanted = entry_name(name);
  // The limit applies to the UTF-8 length, so a name with non-ASCII characters can pass 255 bytes
  // with fewer characters.
  if (wanted.size() > kEntryNameLimit) return false;
  std::unique_ptr<Archive> owned;
  const Archive* archive = use_archive(owned);
  if (!archive) return false;
  const long index = archive->reader.FindEntry(wanted, true);
  // An entry with an uncompressed size of zero counts as absent.
  return index >= 0 && archive->reader.Entry(static_cast<size_t>(index)).uncompressedSize != 0;
}

static SkinReadStatus read_entry(const std::wstring& name, size_t limit, std::vector<unsigned char>& bytes) {
  std::unique_ptr<Archive> owned;
  const Archive* archive = use_archive(owned);
  if (!archive) return SkinReadStatus::kArchiveOpenFailed;
  const std::string wanted = entry_name(name);
  const long index = wanted.size() > kEntryNameLimit ? -1 : archive->reader.FindEntry(wanted, true);
  if (index < 0) return SkinReadStatus::kNotFound;
  const uint64_t size = archive->reader.Entry(static_cast<size_t>(index)).uncompressedSize;
  if (size == 0) return SkinReadStatus::kEmpty;
  if (size > limit) return SkinReadStatus::kTooLarge;
  // A size the entry's data cannot hold is no reason to allocate it.
  if (!archive->reader.SizesPlausible(static_cast<size_t>(index))) return SkinReadStatus::kUnzipFailed;
  bytes.assign(static_cast<size_t>(size), 0);
  const ZipStatus status =
      archive->reader.ReadEntry(static_cast<size_t>(index), bytes.data(), bytes.size(), location().password);
  // kMoreData is taken as success as well, and bytes keeps the entry's declared size.
  if (status == ZipStatus::kOk || status == ZipStatus::kMoreData) return SkinReadStatus::kOk;
  bytes.clear();
  return SkinReadStatus::kUnzipFailed;
}

SkinReadStatus ReadSkinFile(const std::wstring& name, size_t limit, std::vector<unsigned char>& bytes) {
  bytes.clear();
  // Once an archive is named, skin files are never read from disk, and the resource path is not
  // put in front of entry names.
  if (HasResourceArchive()) return read_entry(name, limit, bytes);
  SkinReadStatus status;
  read_whole_file(location().path + name, limit, bytes, status);
  // A failed read may have resized bytes already, so they are cleared before the status is
  // returned.
  if (status != SkinReadStatus::kOk) bytes.clear();
  return status;
}

// Puts the location back to its first state, dropping any kept archive, including a memory one, so
// SetSkinArchive works again.
void ShutdownResources() {
  Location& l = location();
  l.kept.reset();
  l.zipName.clear();
  l.password.clear();
  l.cached = false;
  l.path.clear();
  l.module = nullptr;
}

}  // namespace VelUI
