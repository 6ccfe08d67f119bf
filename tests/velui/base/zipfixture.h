// zipfixture.h - test helpers for zip archives: the build-time archives, their known contents, the
// places of their records for patching, and small stored archives written here.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "processrun.h"
#include "testfs.h"

namespace zipfixture {

// Archives are looked up in the velui_zip folder beside the test binaries.
inline std::wstring ArchivePath(const std::wstring& name) { return TestBinDir() + L"velui_zip\\" + name; }
inline std::string ArchiveBytes(const std::wstring& name) { return ReadTextFile(ArchivePath(name)); }

// The contents make_zips.py and zipfixtures/ give the entries.
const char kMixedCaseName[] = "Image/Sub/MixedCase.Txt";
const char kMixedCaseText[] = "Mixed case name, nested two folders deep.\n";
// Each line is "line " plus eight digits and a newline, 14 bytes, so 350000 lines make 4,900,000
// bytes.
const size_t kBigSize = 350000 * 14;
inline std::string BigText() {
  std::string text;
  text.reserve(kBigSize);
  // Sixteen chars hold the 14 written plus the terminator; indices below 350000 never need more
  // than eight digits.
  char line[16];
  for (int i = 0; i < 350000; ++i) {
    std::snprintf(line, sizeof line, "line %08d\n", i);
    text += line;
  }
  return text;
}
// 512 bytes: every byte value counting up, then every value counting down.
inline std::string LogoBytes() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  for (int i = 255; i >= 0; --i) bytes += static_cast<char>(i);
  return bytes;
}

// Little-endian reads, low byte first, as ZIP stores its fields; the caller must keep at + 1, or
// at + 3 for Get32, inside b.
inline uint32_t Get16(const std::string& b, size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
inline uint32_t Get32(const std::string& b, size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }
// Little-endian writes in place; only the low 16 bits of v are used, and b must already reach at +
// 1.
inline void Put16(std::string& b, size_t at, uint32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// Record places of a well-formed archive without a comment.
struct ZipMap {
  // Offset of the end record, taken as the last 22 bytes, which only holds when the archive has no
  // comment.
  size_t end = 0;
  // Directory start, read from offset 16 of the end record.
  size_t dir = 0;
  std::vector<std::pair<std::string, size_t>> central;  // name, central header offset
  // First match in directory order, or npos when no central header has exactly this name.
  size_t Central(const std::string& name) const {
    for (const auto& c : central)
      if (c.first == name) return c.second;
    return std::string::npos;
  }
};

// Walks as many central headers as the end record's total count at offset 10 gives; each header is
// 46 fixed bytes followed by its name, extra field and comment, whose lengths sit at 28, 30 and
// 32.
inline ZipMap MapZip(const std::string& b) {
  ZipMap map;
  map.end = b.size() - 22;
  map.dir = Get32(b, map.end + 16);
  size_t at = map.dir;
  for (uint32_t i = 0; i < Get16(b, map.end + 10); ++i) {
    const size_t nameLength = Get16(b, at + 28);
    map.central.emplace_back(b.substr(at + 46, nameLength), at);
    at += 46 + nameLength + Get16(b, at + 30) + Get16(b, at + 32);
  }
  return map;
}

inline size_t LocalOf(const std::string& b, size_t central) { return Get32(b, central + 42); }
// Entry data starts after the 30-byte local header and that header's own name and extra lengths at
// 26 and 28, which may differ from the central header's.
inline size_t DataOf(const std::string& b, size_t central) {
  const size_t local = LocalOf(b, central);
  return local + 30 + Get16(b, local + 26) + Get16(b, local + 28);
}

// A stored archive of the given entries, in order, with an optional comment.
inline std::string MakeStoredZip(const std::vector<std::pair<std::string, std::string>>& entries,
                                 const std::string& comment = std::string()) {
  // out collects local headers with their data and dir the central headers, so each central
  // header's local offset at 42 is the length of out before its entry is appended.
  std::string out, dir;
  for (const auto& e : entries) {
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.second.data()), static_cast<uInt>(e.second.size())));
    // Zeroed headers leave method 0 (stored), no flags and zero times; version 10 is needed to
    // extract, and the central header adds 20 as made-by.
    std::string local(30, '\0'), central(46, '\0');
    Put32(local, 0, 0x04034b50);
    Put16(local, 4, 10);
    Put32(local, 14, crc);
    // Stored data is not compressed, so both sizes are the content length.
    Put32(local, 18, static_cast<uint32_t>(e.second.size()));
    Put32(local, 22, static_cast<uint32_t>(e.second.size()));
    Put16(local, 26, static_cast<uint32_t>(e.first.size()));
    Put32(central, 0, 0x02014b50);
    Put16(central, 4, 20);
    Put16(central, 6, 10);
    Put32(central, 16, crc);
    Put32(central, 20, static_cast<uint32_t>(e.second.size()));
    Put32(central, 24, static_cast<uint32_t>(e.second.size()));
    Put16(central, 28, static_cast<uint32_t>(e.first.size()));
    Put32(central, 42, static_cast<uint32_t>(out.size()));
    out += local + e.first + e.second;
    dir += central + e.first;
  }
  // The end record holds both entry counts, the directory size and offset, and the comment length,
  // all truncated to the field widths.
  std::string end(22, '\0');
  Put32(end, 0, 0x06054b50);
  Put16(end, 8, static_cast<uint32_t>(entries.size()));
  Put16(end, 10, static_cast<uint32_t>(entries.size()));
  Put32(end, 12, static_cast<uint32_t>(dir.size()));
  Put32(end, 16, static_cast<uint32_t>(out.size()));
  Put16(end, 20, static_cast<uint32_t>(comment.size()));
  // Layout: local entries, then the directory, the end record and the comment last.
  return out + dir + end + comment;
}

inline const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace zipfixture
