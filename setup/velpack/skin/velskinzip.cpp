// velskinzip.cpp - the deterministic zip writer of the skin archive (zlib's raw deflate).
#include "velskinzip.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <set>

namespace {

// The DOS date packs (year - 1980) << 9 | month << 5 | day. A fixed stamp instead of the clock
// keeps the archive byte-identical for the same inputs.
const uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
const uint16_t kDosTime = 0;
const uint16_t kVersionNeeded = 20;
const uint16_t kVersionMadeBy = (3 << 8) | 20;  // Unix, so the permissions below mean something
// Unix mode bits sit in the upper 16 bits of the external attributes; octal 0644 is rw-r--r--.
const uint32_t kExternalAttributes = 0644u << 16;
// General purpose bit 11 says the name is UTF-8.
const uint16_t kFlagUtf8 = 0x0800;

// What the central directory needs about an entry once its data is written; offset is where its
// local header starts.
struct Written {
  std::string name;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint64_t compressed = 0;
  uint64_t size = 0;
  uint64_t offset = 0;
};

// Zip fields are little-endian; only the low 16 bits of v are written.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// Bits above 32 are dropped, so sizes and offsets must be checked against 32 bits before they get
// here.
void put32(std::vector<uint8_t>& out, uint64_t v) {
  put16(out, static_cast<uint32_t>(v & 0xFFFF));
  put16(out, static_cast<uint32_t>((v >> 16) & 0xFFFF));
}

// Only ASCII letters change, so UTF-8 bytes of other letters pass through as they are.
std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool ends_with(const std::string& text, const char* tail) {
  const std::string t(tail);
  return text.size() >= t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
}

// The test ignores case, so "Logo.PNG" is stored (method 0): PNG and JPEG data is already
// compressed.
bool is_stored(const std::string& name) {
  const std::string lower = lower_ascii(name);
  return ends_with(lower, ".png") || ends_with(lower, ".jpg") || ends_with(lower, ".jpeg");
}

// Window bits -15 give raw deflate, with no zlib header or Adler-32 trailer, which zip method 8
// expects. deflateBound sizes the output so that one Z_FINISH call can end the stream; if that
// call does not reach Z_STREAM_END, it fails.
bool deflate_raw(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
  z_stream s{};
  if (deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  out.resize(deflateBound(&s, static_cast<uLong>(in.size())));
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  const bool done = deflate(&s, Z_FINISH) == Z_STREAM_END;
  out.resize(s.total_out);
  deflateEnd(&s);
  return done;
}

// Duplicates are found after ASCII case folding, so "a.png" and "A.PNG" clash. A name longer than
// 0xFFFF bytes cannot fit the 16-bit length field.
std::string check_names(const std::vector<VelZipInput>& entries) {
  std::set<std::string> seen;
  for (const VelZipInput& entry : entries) {
    const std::string& name = entry.name;
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos || name.size() > 0xFFFF)
      return "bad entry name \"" + name + "\"";
    if (!seen.insert(lower_ascii(name)).second) return "entry \"" + name + "\" is given twice";
  }
  return std::string();
}

// The fields a local and a central header share, from "version needed" to the name's length.
void write_shared_fields(std::vector<uint8_t>& zip, const Written& w) {
  put16(zip, kVersionNeeded);
  put16(zip, w.flags);
  put16(zip, w.method);
  put16(zip, kDosTime);
  put16(zip, kDosDate);
  put32(zip, w.crc);
  put32(zip, w.compressed);
  put32(zip, w.size);
  put16(zip, static_cast<uint32_t>(w.name.size()));
}

// The fixed part of a local header is 30 bytes, which is the 30 in the size check of
// VelWriteSkinZip.
void write_local(std::vector<uint8_t>& zip, const Written& w) {
  put32(zip, 0x04034b50);
  write_shared_fields(zip, w);
  put16(zip, 0);  // extra
  zip.insert(zip.end(), w.name.begin(), w.name.end());
}

void write_central(std::vector<uint8_t>& zip, const Written& w) {
  put32(zip, 0x02014b50);
  put16(zip, kVersionMadeBy);
  write_shared_fields(zip, w);
  put16(zip, 0);  // extra
  put16(zip, 0);  // comment
  put16(zip, 0);  // disk
  put16(zip, 0);  // internal attributes
  put32(zip, kExternalAttributes);
  put32(zip, w.offset);
  zip.insert(zip.end(), w.name.begin(), w.name.end());
}

}  // namespace

VelZipResult VelWriteSkinZip(std::vector<VelZipInput> entries) {
  VelZipResult result;
  // Sorting by byte order makes the output independent of the input order, and makes the first bad
  // name reported the first one in sorted order.
  std::sort(entries.begin(), entries.end(),
            [](const VelZipInput& a, const VelZipInput& b) { return a.name < b.name; });
  result.message = check_names(entries);
  if (!result.message.empty()) return result;
  // The entry counts in the end record are 16-bit fields.
  if (entries.size() > 0xFFFF) {
    result.message = "too many entries for a zip archive";
    return result;
  }
  const uint64_t limit = std::numeric_limits<uint32_t>::max();
  std::vector<Written> written;
  for (const VelZipInput& entry : entries) {
    Written w;
    w.name = entry.name;
    // A byte with its high bit set means the name is not pure ASCII, so it is flagged as UTF-8;
    // ASCII names get flags 0.
    w.flags = std::any_of(w.name.begin(), w.name.end(), [](char c) { return (c & 0x80) != 0; }) ? kFlagUtf8 : 0;
    w.size = entry.bytes.size();
    // The CRC covers the uncompressed bytes; crc32(0, Z_NULL, 0) gives its starting value.
    w.crc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), entry.bytes.data(), static_cast<uInt>(entry.bytes.size())));
    w.offset = result.zip.size();
    std::vector<uint8_t> packed;
    w.method = is_stored(w.name) ? 0 : 8;
    if (w.method == 8 && !deflate_raw(entry.bytes, packed)) {
      result.message = entry.name + ": does not deflate";
      return result;
    }
    const std::vector<uint8_t>& data = w.method == 8 ? packed : entry.bytes;
    w.compressed = data.size();
    // The whole local record (30-byte header, name, data) must end within 32-bit offsets. For
    // example, an entry at offset 4294967000 with a 10-byte name and 300 data bytes ends at
    // 4294967340, which is past 4294967295, so the archive is refused.
    if (w.size > limit || w.offset + w.compressed + 30 + w.name.size() > limit) {
      result.message = "the skin archive would exceed 4 GiB";
      return result;
    }
    write_local(result.zip, w);
    result.zip.insert(result.zip.end(), data.begin(), data.end());
    written.push_back(std::move(w));
  }
  // The central directory starts right after the last entry's data, and its offset goes into the
  // end record.
  const uint64_t directory = result.zip.size();
  for (const Written& w : written) write_central(result.zip, w);
  const uint64_t directorySize = result.zip.size() - directory;
  // End of central directory record: disk numbers 0, the entry count on this disk and in total,
  // the directory size and offset, and a comment length of 0.
  put32(result.zip, 0x06054b50);
  put16(result.zip, 0);
  put16(result.zip, 0);
  put16(result.zip, static_cast<uint32_t>(written.size()));
  put16(result.zip, static_cast<uint32_t>(written.size()));
  put32(result.zip, directorySize);
  put32(result.zip, directory);
  put16(result.zip, 0);
  result.ok = true;
  return result;
}
