// vel7zheader.h - the 7z archive's end header and signature header, from a laid-out payload.
// Pure code (no Win32).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One folder (solid block): one LZMA2 coder, after the x86 filter for programs.
struct VelPackFolder {
  bool x86 = false;
  uint8_t lzma2Prop = 0;
  uint64_t unpackSize = 0;
  uint64_t packSize = 0;
  std::vector<size_t> files;  // indices into the header's file list, in stream order
};

// One entry as the header lists it; name is UTF-16LE.
struct VelPackHeaderFile {
  std::u16string name;
  bool directory = false;
  uint64_t size = 0;  // 0: no stream (directory or empty file)
  uint32_t crc = 0;
  uint64_t mtime = 0;
  uint32_t attributes = 0;
};

// The end header (plain kHeader). Files with a stream appear in the list in the folders' order.
std::vector<uint8_t> VelBuild7zHeader(const std::vector<VelPackHeaderFile>& files,
                                      const std::vector<VelPackFolder>& folders);
// The 32-byte signature header for a header of that size and CRC after packedSize bytes.
std::vector<uint8_t> VelBuild7zSignature(uint64_t packedSize, const std::vector<uint8_t>& header);
// The 7z CRC32 (the SDK's table, set up once).
uint32_t VelPackCrc(uint32_t crc, const uint8_t* data, size_t size);
