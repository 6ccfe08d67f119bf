// velpayloadscan.h - the payload folder's files and folders as archive entries, with every name the
// setup's extractor would refuse and every link or special file reported.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "vel7zwriter.h"

struct VelScanResult {
  bool ok = false;
  std::string message;                // every problem, one per line
  std::vector<std::string> refused;   // the names the extractor refuses, in order
};

// The names among the entries the setup's extractor refuses, in order.
std::vector<std::string> VelRefusedNames(const std::vector<VelPackEntry>& entries);

VelScanResult VelScanPayload(const std::filesystem::path& folder, std::vector<VelPackEntry>* out);

// The file's modification time (FILETIME ticks, UTC) and attributes as Windows reports them (on
// other hosts as Wine reports the same file); false when it cannot be read, or is a link or a
// special file (*kind says which).
struct VelFileMeta {
  bool directory = false;
  bool regular = false;
  uint64_t size = 0;
  uint64_t mtime = 0;
  uint32_t attributes = 0;
};
bool VelReadFileMeta(const std::filesystem::path& path, VelFileMeta* meta, std::string* problem);
