// zipfiles.h - every file of a zip archive in memory, read whole and checked (names and bytes), for
// tools that look at a skin archive as a set of files. Pure code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VelUI {

struct ZipFile {
  std::string name;  // as stored, "/" separated
  std::vector<uint8_t> bytes;
};

// The archive's files in directory order (folder entries, names ending in "/", left out). False
// with a message naming the entry when the bytes hold no zip directory or an entry does not read
// (corrupt, unsupported, encrypted, or larger than maxEntrySize).
bool ReadZipFiles(const uint8_t* data, size_t size, size_t maxEntrySize, std::vector<ZipFile>& files,
                  std::string& message);

}  // namespace VelUI
