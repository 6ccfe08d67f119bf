// velmanifest.h - the install manifest: what an install wrote below its folder, as UTF-8 text.
// Pure code (no Win32): paths are UTF-8, relative to the install folder, "\" separated.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct VelManifest {
  // The install made the folder itself: the uninstall may take the whole tree.
  bool createdFolder = false;
  std::vector<std::string> files;
  std::vector<std::string> folders;
};

enum class VelManifestStatus { kOk, kNoHeader, kBadLine, kBadPath, kTooLarge };

// A parse result: the status and, on failure, the offset of the line at fault.
struct VelManifestResult {
  VelManifestStatus status = VelManifestStatus::kOk;
  size_t offset = 0;
  explicit operator bool() const { return status == VelManifestStatus::kOk; }
};

extern const char kVelManifestFile[];
constexpr size_t kVelManifestLimit = 16u << 20;

// True for a non-empty relative path that stays below its folder: no root, drive, stream,
// "." or ".." step, empty step, or step ending in a dot or space (Windows would trim it).
bool VelManifestPathIsSafe(const std::string& relative);

VelManifestResult VelParseManifest(const char* data, size_t size, VelManifest& out);
std::string VelFormatManifest(const VelManifest& manifest);

// Adds a file and every folder above it (below the install folder); unsafe paths are refused.
bool VelManifestAddFile(VelManifest& manifest, const std::string& relative);
bool VelManifestAddFolder(VelManifest& manifest, const std::string& relative);
// What an earlier install into the same folder recorded stays recorded.
void VelManifestMerge(VelManifest& into, const VelManifest& earlier);
// The folders deepest first, the order in which emptied folders can be removed.
std::vector<std::string> VelManifestFoldersDeepestFirst(const VelManifest& manifest);
