// vel7zheader.cpp - writes the 7z end header (streams and files) and the signature header.
#include "vel7zheader.h"

#include <7zCrc.h>

#include <mutex>

namespace {

// Property IDs of the 7z header, written as single bytes.
enum : uint8_t {
  kEnd = 0x00, kHeader = 0x01, kMainStreamsInfo = 0x04, kFilesInfo = 0x05, kPackInfo = 0x06,
  kUnpackInfo = 0x07, kSubStreamsInfo = 0x08, kSize = 0x09, kCrc = 0x0A, kFolder = 0x0B,
  kCodersUnpackSize = 0x0C, kNumUnpackStream = 0x0D, kEmptyStream = 0x0E, kEmptyFile = 0x0F,
  kName = 0x11, kMTime = 0x14, kWinAttributes = 0x15
};
// 7z method IDs for the LZMA2 coder and the x86 branch filter.
const uint8_t kLzma2Id[] = {0x21};
const uint8_t kBcjId[] = {0x03, 0x03, 0x01, 0x03};

// Appends to bytes. Fixed writes the low count bytes of v, little-endian.
class CByteWriter {
 public:
  std::vector<uint8_t> bytes;
  void Byte(uint8_t b) { bytes.push_back(b); }
  void Raw(const uint8_t* p, size_t n) { bytes.insert(bytes.end(), p, p + n); }
  void Fixed(uint64_t v, int count) {
    for (int i = 0; i < count; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
  }
  // 7z NUMBER: the first byte's leading ones count the little-endian bytes that follow.
  void Number(uint64_t v) {
    for (int extra = 0; extra < 8; ++extra) {
      if (v < (uint64_t(1) << (7 * (extra + 1)))) {
        Byte(static_cast<uint8_t>((0xFF00u >> extra) | (v >> (8 * extra))));
        Fixed(v, extra);
        return;
      }
    }
    Byte(0xFF);
    Fixed(v, 8);
  }
  // The first flag goes in the top bit. A partial last byte is written with zero low bits, so 10
  // flags take 2 bytes.
  void Bits(const std::vector<bool>& bits) {
    uint8_t b = 0;
    for (size_t i = 0; i < bits.size(); ++i) {
      if (bits[i]) b |= static_cast<uint8_t>(0x80 >> (i % 8));
      if (i % 8 == 7) { Byte(b); b = 0; }
    }
    if (bits.size() % 8) Byte(b);
  }
  // A file property is its ID, its body size as a NUMBER, then the body.
  void Property(uint8_t id, const CByteWriter& body) {
    Byte(id);
    Number(body.bytes.size());
    Raw(body.bytes.data(), body.bytes.size());
  }
};

// The flag byte holds the ID length in its low bits, plus 0x20 when properties follow. Both coders
// here are simple (one input, one output).
void write_coder(CByteWriter& w, const uint8_t* id, uint8_t idSize, const uint8_t* props, uint8_t propsSize) {
  w.Byte(static_cast<uint8_t>(idSize | (propsSize ? 0x20 : 0)));
  w.Raw(id, idSize);
  if (propsSize) {
    w.Number(propsSize);
    w.Raw(props, propsSize);
  }
}

void write_folder(CByteWriter& w, const VelPackFolder& f) {
  // The coder count: LZMA2 alone, or LZMA2 followed by the x86 filter.
  w.Number(f.x86 ? 2 : 1);
  write_coder(w, kLzma2Id, sizeof kLzma2Id, &f.lzma2Prop, 1);
  if (f.x86) {
    write_coder(w, kBcjId, sizeof kBcjId, nullptr, 0);
    // The filter's input is the LZMA2 coder's output; the single packed stream is implied.
    w.Number(1);
    w.Number(0);
  }
}

void write_streams(CByteWriter& w, const std::vector<VelPackHeaderFile>& files, const std::vector<VelPackFolder>& folders) {
  w.Byte(kMainStreamsInfo);
  w.Byte(kPackInfo);
  // The pack position is 0: the first folder's packed stream starts right after the signature
  // header.
  w.Number(0);
  w.Number(folders.size());
  w.Byte(kSize);
  for (const auto& f : folders) w.Number(f.packSize);
  w.Byte(kEnd);

  w.Byte(kUnpackInfo);
  w.Byte(kFolder);
  w.Number(folders.size());
  // Zero means the folder records follow inline rather than in an external stream.
  w.Byte(0);
  for (const auto& f : folders) write_folder(w, f);
  w.Byte(kCodersUnpackSize);
  for (const auto& f : folders) {
    w.Number(f.unpackSize);
    // There is one unpack size per coder output. The x86 filter keeps the size, so the same number
    // is written again.
    if (f.x86) w.Number(f.unpackSize);
  }
  w.Byte(kEnd);

  w.Byte(kSubStreamsInfo);
  w.Byte(kNumUnpackStream);
  for (const auto& f : folders) w.Number(f.files.size());
  w.Byte(kSize);
  for (const auto& f : folders)
    for (size_t i = 0; i + 1 < f.files.size(); ++i) w.Number(files[f.files[i]].size);
  w.Byte(kCrc);
  w.Byte(1);  // every stream's CRC is given
  for (const auto& f : folders)
    for (size_t i : f.files) w.Fixed(files[i].crc, 4);
  w.Byte(kEnd);
  w.Byte(kEnd);
}

// For example, files [directory, a 5-byte file, an empty file] give emptyStream bits 1,0,1 (0xA0).
// emptyFile covers only the entries without a stream, giving 0,1 (0x40).
void write_files(CByteWriter& w, const std::vector<VelPackHeaderFile>& files) {
  w.Byte(kFilesInfo);
  w.Number(files.size());
  std::vector<bool> emptyStream, emptyFile;
  bool anyEmpty = false, anyEmptyFile = false;
  for (const auto& f : files) {
    const bool empty = f.directory || f.size == 0;
    emptyStream.push_back(empty);
    anyEmpty |= empty;
    if (empty) {
      emptyFile.push_back(!f.directory);
      anyEmptyFile |= !f.directory;
    }
  }
  if (anyEmpty) {
    CByteWriter p;
    p.Bits(emptyStream);
    w.Property(kEmptyStream, p);
  }
  if (anyEmptyFile) {
    CByteWriter p;
    p.Bits(emptyFile);
    w.Property(kEmptyFile, p);
  }
  CByteWriter names, times, attributes;
  // The leading zero marks the names as inline. Times and attributes begin with 1 (every entry has
  // a value), then 0 (inline).
  names.Byte(0);
  times.Byte(1);
  times.Byte(0);
  attributes.Byte(1);
  attributes.Byte(0);
  for (const auto& f : files) {
    // Each name is UTF-16LE, ended by a zero unit.
    for (char16_t c : f.name) names.Fixed(c, 2);
    names.Fixed(0, 2);
    times.Fixed(f.mtime, 8);
    attributes.Fixed(f.attributes, 4);
  }
  w.Property(kName, names);
  w.Property(kMTime, times);
  w.Property(kWinAttributes, attributes);
  w.Byte(kEnd);
}

}  // namespace

uint32_t VelPackCrc(uint32_t crc, const uint8_t* data, size_t size) {
  static std::once_flag once;
  // call_once builds the table exactly once, even when the reader runs on an encoder thread.
  std::call_once(once, [] { CrcGenerateTable(); });
  // The inversion is applied on both sides, so results chain: VelPackCrc(VelPackCrc(0, a), b) is
  // the CRC of a followed by b. ReadFiles relies on this.
  return CrcUpdate(crc ^ 0xFFFFFFFFu, data, size) ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> VelBuild7zHeader(const std::vector<VelPackHeaderFile>& files,
                                      const std::vector<VelPackFolder>& folders) {
  CByteWriter w;
  // An empty payload gives just kHeader and kEnd.
  w.Byte(kHeader);
  if (!folders.empty()) write_streams(w, files, folders);
  if (!files.empty()) write_files(w, files);
  w.Byte(kEnd);
  return std::move(w.bytes);
}

std::vector<uint8_t> VelBuild7zSignature(uint64_t packedSize, const std::vector<uint8_t>& header) {
  CByteWriter start;
  // The 20-byte start header: the offset of the end header after the signature header, the end
  // header's size, and its CRC.
  start.Fixed(packedSize, 8);
  start.Fixed(header.size(), 8);
  start.Fixed(VelPackCrc(0, header.data(), header.size()), 4);
  CByteWriter w;
  const uint8_t signature[] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4};
  w.Raw(signature, sizeof signature);
  // Eight leading bytes, then the CRC of the start header, then the start header itself: 32 bytes
  // in all.
  w.Fixed(VelPackCrc(0, start.bytes.data(), start.bytes.size()), 4);
  w.Raw(start.bytes.data(), start.bytes.size());
  return std::move(w.bytes);
}
