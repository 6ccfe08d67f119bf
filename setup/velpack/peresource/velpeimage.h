// velpeimage.h - the parts of a PE file's headers the resource reader and writer use, checked
// against the file's size, and little-endian field access.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "velperesource.h"

inline uint16_t VelLe16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t VelLe32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void VelPut16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void VelPut32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}

struct CVelPeSection {
  size_t headerOffset = 0;  // of its 40-byte entry in the section table
  uint32_t virtualSize = 0;
  uint32_t virtualAddress = 0;
  uint32_t rawSize = 0;
  uint32_t rawPointer = 0;
  uint32_t characteristics = 0;
};

struct CVelPeImage {
  size_t coffOffset = 0;      // the COFF file header, after "PE\0\0"
  size_t optionalOffset = 0;  // the optional header
  size_t dataDirOffset = 0;   // data directory 0
  uint32_t dataDirCount = 0;
  size_t sectionTableOffset = 0;
  uint32_t sectionAlignment = 0;
  uint32_t fileAlignment = 0;
  uint32_t sizeOfHeaders = 0;
  std::vector<CVelPeSection> sections;

  size_t ChecksumOffset() const { return optionalOffset + 64; }
  // The RVA and size of data directory index (0, 0 when the file has fewer).
  void DataDirectory(const uint8_t* file, uint32_t index, uint32_t& rva, uint32_t& size) const;
  // The file offset of rva and the file bytes available from there within its section's raw data;
  // false when no section's raw data holds it.
  bool FileOffsetOf(uint32_t rva, size_t fileSize, size_t& offset, size_t& available) const;
};

// The headers of a PE32 or PE32+ file, every offset checked against size.
CVelPeResult VelParsePeImage(const uint8_t* file, size_t size, CVelPeImage& image);
