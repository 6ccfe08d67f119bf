// zipreader.h - a zip archive read in place from memory: central directory, lookup, stored and
// deflated entries, traditional zip encryption. Pure code: every offset and size from the archive
// is checked against the buffer, and nothing inflates past an entry's declared size. ZIP64 is not
// read: an end record carrying its markers is no archive, an entry carrying them is unsupported.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VelUI {

enum class ZipStatus {
  kOk,
  kMoreData,     // the buffer was filled and the entry holds more
  kBadIndex,     // no such entry
  kCorrupt,      // headers or data outside the archive, or data that does not inflate
  kUnsupported,  // a method other than stored or deflated, or strong encryption
  kBadPassword,  // an encrypted entry whose password check fails
};

struct ZipEntry {
  std::string name;  // as stored (UTF-8 or the archive's code page), "/" separated
  uint16_t flags = 0;
  uint16_t method = 0;  // 0 stored, 8 deflated
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
  uint64_t localHeaderOffset = 0;
};

class CZipReader {
 public:
  // Reads the central directory of the archive in data[0, size); the bytes must stay alive and
  // unchanged while the reader is open. False when the bytes hold no readable zip directory.
  bool Open(const unsigned char* data, size_t size);
  void Close();
  bool IsOpen() const { return data_ != nullptr; }
  size_t EntryCount() const { return entries_.size(); }
  const ZipEntry& Entry(size_t index) const { return entries_[index]; }
  // The entry's declared sizes can be true: its data lies inside the archive, a stored entry
  // declares as many bytes as it holds, a deflated one no more than deflate can expand to. Ask
  // before allocating for an entry.
  bool SizesPlausible(size_t index) const;
  // The first entry, in directory order, whose name equals name (ASCII letters folded when
  // ignoreCase), or -1. Names longer than 256 bytes never match.
  long FindEntry(const std::string& name, bool ignoreCase) const;
  // Copies or inflates the entry into buffer[0, size): kOk when all of it fit, kMoreData when the
  // buffer was filled first, or an error. A whole entry must match its CRC. Traditionally
  // encrypted entries use the password; as its check byte is one byte only, an encrypted entry
  // whose data then fails is also kBadPassword.
  ZipStatus ReadEntry(size_t index, unsigned char* buffer, size_t size,
                      const std::string& password = std::string()) const;

 private:
  const unsigned char* data_ = nullptr;
  size_t size_ = 0;
  std::vector<ZipEntry> entries_;
};

}  // namespace VelUI
