// uiresource.h - the process-wide skin location: a zip archive in memory or on disk, a folder, a module.
// UI thread only. The archive bytes handed to SetSkinArchive must outlive their use (a locked
// resource of the program's own module does).
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace VelUI {

// How reading one skin file ended; the markup parser turns these into its error texts.
enum class SkinReadStatus {
  kOk,
  kArchiveOpenFailed,  // the configured archive cannot be opened
  kNotFound,           // no entry of that name in the archive
  kEmpty,              // file or entry of size 0
  kTooLarge,           // above the caller's limit
  kUnzipFailed,        // the entry does not inflate
  kFileOpenFailed,     // no archive: the file cannot be opened
  kReadFailed,         // no archive: fewer bytes than the file's size
};

// Location settings. The path is a folder prefix put before every name ("" in the installer).
void SetResourcePath(const std::wstring& path);
const std::wstring& GetResourcePath();
// An archive file at path + name, opened per use or kept open when cached.
void SetResourceZip(const std::wstring& name, bool cached, const std::wstring& password);
// An archive held in memory (name "membuffer"), kept open; a second call while one is set does
// nothing.
void SetSkinArchive(const void* bytes, size_t size, const std::wstring& password);
void SetResourceModule(HMODULE module);
HMODULE GetResourceModule();
// An archive (file or memory) is configured / is kept open once used.
bool HasResourceArchive();
bool IsResourceArchiveCached();

// The configured archive has the entry (ASCII case ignored, "\" read as "/") with a non-zero size.
bool ExistsInArchive(const std::wstring& name);
// One skin file by name: the archive entry when an archive is configured, else the file at
// path + name; at most limit bytes.
SkinReadStatus ReadSkinFile(const std::wstring& name, size_t limit, std::vector<unsigned char>& bytes);
// Closes the kept archive and forgets the location (process end).
void ShutdownResources();

}  // namespace VelUI
