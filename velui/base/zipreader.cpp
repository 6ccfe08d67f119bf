// zipreader.cpp - a zip archive read in place: end record, central directory, stored and deflated
// entries, traditional zip encryption.
#include "zipreader.h"

#include <zlib.h>

#include <cstring>

namespace VelUI {

static const uint32_t kEndSignature = 0x06054b50;
static const uint32_t kCentralSignature = 0x02014b50;
static const uint32_t kLocalSignature = 0x04034b50;
static const size_t kEndSize = 22;
static const size_t kCentralSize = 46;
static const size_t kLocalSize = 30;
static const size_t kMaxComment = 0xFFFF;
static const uint32_t kZip64Marker = 0xFFFFFFFF;
static const uint16_t kZip64Count = 0xFFFF;
static const uint16_t kFlagEncrypted = 0x01;
static const uint16_t kFlagDescriptor = 0x08;
static const uint16_t kFlagStrongEncryption = 0x40;
static const uint16_t kMethodStored = 0;
static const uint16_t kMethodDeflated = 8;
static const uint64_t kCryptHeaderSize = 12;
static const size_t kNameMatchLimit = 256;
// Deflate spends at least two bits (a length and a distance code) on each 258 bytes it repeats.
static const uint64_t kDeflateMaxRatio = 1032;
// Decrypted input goes to inflate through a buffer of this size.
static const size_t kDecryptChunk = 4096;

static uint16_t get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

static uint32_t get32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// [offset, offset + length) lies inside [0, size). Written so that no sum can wrap.
static bool in_range(uint64_t offset, uint64_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

static bool has_zip64_marker(const ZipEntry& e) {
  return e.compressedSize == kZip64Marker || e.uncompressedSize == kZip64Marker || e.localHeaderOffset == kZip64Marker;
}

// --- end record and central directory ---

namespace {

struct EndRecord {
  uint16_t entries = 0;
  uint32_t dirSize = 0;
  uint32_t dirOffset = 0;
};

enum class EndCheck { kNo, kYes, kRefused };

}  // namespace

// Whether the signature at `at` starts the end record: its comment fits in the file, the archive
// is not split, and its directory lies before it and starts with a central header. A record that
// only carries ZIP64 markers is refused. These checks let a stray signature in a comment pass by
// while no more than one directory is ever parsed.
static EndCheck check_end_record(const unsigned char* data, size_t size, size_t at, EndRecord& end) {
  const unsigned char* p = data + at;
  if (!in_range(at + kEndSize, get16(p + 20), size)) return EndCheck::kNo;
  const uint16_t disk = get16(p + 4), dirDisk = get16(p + 6), here = get16(p + 8);
  end.entries = get16(p + 10);
  end.dirSize = get32(p + 12);
  end.dirOffset = get32(p + 16);
  if (disk != 0 || dirDisk != 0 || here != end.entries) return EndCheck::kNo;
  if (end.entries == kZip64Count || end.dirSize == kZip64Marker || end.dirOffset == kZip64Marker)
    return EndCheck::kRefused;
  if (!in_range(end.dirOffset, end.dirSize, at)) return EndCheck::kNo;
  if (end.entries == 0) return EndCheck::kYes;
  if (end.dirSize < 4 || get32(data + end.dirOffset) != kCentralSignature) return EndCheck::kNo;
  return EndCheck::kYes;
}

// The end record nearest the end of the file, within the longest comment.
static bool find_end_record(const unsigned char* data, size_t size, EndRecord& end) {
  const size_t last = size - kEndSize;
  const size_t lowest = last > kMaxComment ? last - kMaxComment : 0;
  for (size_t at = last + 1; at-- > lowest;) {
    if (get32(data + at) != kEndSignature) continue;
    const EndCheck check = check_end_record(data, size, at, end);
    if (check != EndCheck::kNo) return check == EndCheck::kYes;
  }
  return false;
}

// One central header at pos of dir[0, dirSize); pos moves past it.
static bool parse_central_header(const unsigned char* dir, uint64_t dirSize, uint64_t& pos, ZipEntry& e) {
  if (!in_range(pos, kCentralSize, dirSize)) return false;
  const unsigned char* p = dir + pos;
  if (get32(p) != kCentralSignature) return false;
  e.flags = get16(p + 8);
  e.method = get16(p + 10);
  e.crc = get32(p + 16);
  e.compressedSize = get32(p + 20);
  e.uncompressedSize = get32(p + 24);
  const uint16_t nameLength = get16(p + 28);
  const uint64_t restLength = uint64_t(nameLength) + get16(p + 30) + get16(p + 32);
  e.localHeaderOffset = get32(p + 42);
  if (!in_range(pos + kCentralSize, restLength, dirSize)) return false;
  e.name.assign(reinterpret_cast<const char*>(p + kCentralSize), nameLength);
  pos += kCentralSize + restLength;
  return true;
}

static bool parse_directory(const unsigned char* data, const EndRecord& end, std::vector<ZipEntry>& entries) {
  const unsigned char* dir = data + end.dirOffset;
  entries.reserve(end.entries);
  uint64_t pos = 0;
  for (uint16_t i = 0; i < end.entries; ++i) {
    ZipEntry e;
    if (!parse_central_header(dir, end.dirSize, pos, e)) return false;
    entries.push_back(std::move(e));
  }
  return true;
}

// --- traditional zip encryption ---

namespace {

struct CipherKeys {
  uint32_t k0 = 0x12345678;
  uint32_t k1 = 0x23456789;
  uint32_t k2 = 0x34567890;
};

}  // namespace

static uint32_t crc_step(uint32_t crc, unsigned char byte) {
  return static_cast<uint32_t>(get_crc_table()[(crc ^ byte) & 0xFF]) ^ (crc >> 8);
}

static void update_keys(CipherKeys& keys, unsigned char plain) {
  keys.k0 = crc_step(keys.k0, plain);
  keys.k1 = (keys.k1 + (keys.k0 & 0xFF)) * 134775813u + 1;
  keys.k2 = crc_step(keys.k2, static_cast<unsigned char>(keys.k1 >> 24));
}

static unsigned char key_stream_byte(const CipherKeys& keys) {
  const uint32_t t = (keys.k2 | 2) & 0xFFFF;
  return static_cast<unsigned char>((t * (t ^ 1)) >> 8);
}

static void decrypt_bytes(CipherKeys& keys, unsigned char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    bytes[i] ^= key_stream_byte(keys);
    update_keys(keys, bytes[i]);
  }
}

// Keys for the password, run over the 12-byte encryption header. Its last byte repeats the CRC's
// high byte, or the high byte of the modification time when sizes and CRC follow the data.
static bool start_decryption(const std::string& password, const unsigned char* header, uint16_t flags, uint32_t crc,
                             uint16_t modTime, CipherKeys& keys) {
  for (char c : password) update_keys(keys, static_cast<unsigned char>(c));
  unsigned char plain[kCryptHeaderSize];
  std::memcpy(plain, header, sizeof plain);
  decrypt_bytes(keys, plain, sizeof plain);
  const unsigned char check =
      (flags & kFlagDescriptor) ? static_cast<unsigned char>(modTime >> 8) : static_cast<unsigned char>(crc >> 24);
  return plain[kCryptHeaderSize - 1] == check;
}

// --- entry data ---

namespace {

// An entry's stored bytes handed to inflate piece by piece, decrypted on the way when encrypted.
class DataSource {
 public:
  DataSource(const unsigned char* bytes, uint64_t length, CipherKeys* keys)
      : bytes_(bytes), left_(length), keys_(keys) {}
  bool Empty() const { return left_ == 0; }
  void Feed(z_stream& z) {
    size_t n = left_ < (1u << 30) ? static_cast<size_t>(left_) : (1u << 30);
    if (keys_) {
      if (n > sizeof chunk_) n = sizeof chunk_;
      std::memcpy(chunk_, bytes_, n);
      decrypt_bytes(*keys_, chunk_, n);
      z.next_in = chunk_;
    } else {
      z.next_in = const_cast<unsigned char*>(bytes_);
    }
    z.avail_in = static_cast<uInt>(n);
    bytes_ += n;
    left_ -= n;
  }

 private:
  const unsigned char* bytes_;
  uint64_t left_;
  CipherKeys* keys_;
  unsigned char chunk_[kDecryptChunk];
};

struct InflateStream {
  z_stream z = {};
  bool ready = false;
  InflateStream() { ready = inflateInit2(&z, -MAX_WBITS) == Z_OK; }
  ~InflateStream() {
    if (ready) inflateEnd(&z);
  }
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;
};

enum class InflateEnd { kFull, kStreamEnd, kError };

}  // namespace

// Inflates into out[0, room) until it is full or the stream ends; room fits in uInt.
static InflateEnd inflate_into(z_stream& z, DataSource& source, unsigned char* out, size_t room, size_t& produced) {
  z.next_out = out;
  z.avail_out = static_cast<uInt>(room);
  InflateEnd end = InflateEnd::kError;
  for (;;) {
    if (z.avail_out == 0) {
      end = InflateEnd::kFull;
      break;
    }
    if (z.avail_in == 0 && !source.Empty()) source.Feed(z);
    const int result = inflate(&z, Z_NO_FLUSH);
    if (result == Z_OK) continue;
    if (result == Z_STREAM_END) end = InflateEnd::kStreamEnd;
    // Anything else is corrupt data or input that ended inside the stream.
    break;
  }
  produced = room - z.avail_out;
  return end;
}

static uint32_t crc_of(const unsigned char* bytes, uint64_t length) {
  uLong crc = crc32(0, Z_NULL, 0);
  while (length > 0) {
    const uInt n = length < (1u << 30) ? static_cast<uInt>(length) : (1u << 30);
    crc = crc32(crc, bytes, n);
    bytes += n;
    length -= n;
  }
  return static_cast<uint32_t>(crc);
}

static ZipStatus inflate_entry(DataSource& source, const ZipEntry& e, unsigned char* buffer, size_t size) {
  InflateStream stream;
  if (!stream.ready) return ZipStatus::kCorrupt;
  const size_t room = size < e.uncompressedSize ? size : static_cast<size_t>(e.uncompressedSize);
  size_t produced = 0;
  InflateEnd end = inflate_into(stream.z, source, buffer, room, produced);
  if (end == InflateEnd::kError) return ZipStatus::kCorrupt;
  if (end == InflateEnd::kFull && produced < e.uncompressedSize) return ZipStatus::kMoreData;
  if (end == InflateEnd::kFull) {
    // All declared bytes are out: the stream must end here without another byte.
    unsigned char probe = 0;
    size_t extra = 0;
    if (inflate_into(stream.z, source, &probe, 1, extra) != InflateEnd::kStreamEnd || extra != 0)
      return ZipStatus::kCorrupt;
  } else if (produced != e.uncompressedSize) {
    return ZipStatus::kCorrupt;
  }
  return crc_of(buffer, produced) == e.crc ? ZipStatus::kOk : ZipStatus::kCorrupt;
}

static ZipStatus copy_stored(const unsigned char* bytes, const ZipEntry& e, CipherKeys* keys, unsigned char* buffer,
                             size_t size) {
  const size_t count = size < e.uncompressedSize ? size : static_cast<size_t>(e.uncompressedSize);
  if (count == 0 && e.uncompressedSize > 0) return ZipStatus::kMoreData;
  if (count > 0) {
    std::memcpy(buffer, bytes, count);
    if (keys) decrypt_bytes(*keys, buffer, count);
  }
  if (count < e.uncompressedSize) return ZipStatus::kMoreData;
  return crc_of(buffer, count) == e.crc ? ZipStatus::kOk : ZipStatus::kCorrupt;
}

// Where the entry's data starts, after its local header, with the data inside the archive.
static bool locate_data(const unsigned char* data, size_t size, const ZipEntry& e, uint64_t& at, uint16_t& modTime) {
  if (!in_range(e.localHeaderOffset, kLocalSize, size)) return false;
  const unsigned char* p = data + e.localHeaderOffset;
  if (get32(p) != kLocalSignature) return false;
  modTime = get16(p + 10);
  at = e.localHeaderOffset + kLocalSize + get16(p + 26) + get16(p + 28);
  return in_range(at, e.compressedSize, size);
}

static bool ascii_equal(const std::string& a, const std::string& b, bool ignoreCase) {
  if (a.size() != b.size()) return false;
  if (!ignoreCase) return a == b;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// --- CZipReader ---

bool CZipReader::Open(const unsigned char* data, size_t size) {
  Close();
  if (!data || size < kEndSize) return false;
  EndRecord end;
  std::vector<ZipEntry> entries;
  if (!find_end_record(data, size, end) || !parse_directory(data, end, entries)) return false;
  data_ = data;
  size_ = size;
  entries_ = std::move(entries);
  return true;
}

void CZipReader::Close() {
  data_ = nullptr;
  size_ = 0;
  entries_.clear();
}

long CZipReader::FindEntry(const std::string& name, bool ignoreCase) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    const std::string& entryName = entries_[i].name;
    if (entryName.size() <= kNameMatchLimit && ascii_equal(entryName, name, ignoreCase)) return static_cast<long>(i);
  }
  return -1;
}

bool CZipReader::SizesPlausible(size_t index) const {
  if (index >= entries_.size()) return false;
  const ZipEntry& e = entries_[index];
  if (has_zip64_marker(e) || !in_range(e.localHeaderOffset + kLocalSize, e.compressedSize, size_)) return false;
  const uint64_t header = (e.flags & kFlagEncrypted) ? kCryptHeaderSize : 0;
  if (e.method == kMethodStored) return e.compressedSize >= header && e.uncompressedSize == e.compressedSize - header;
  if (e.method == kMethodDeflated) return e.uncompressedSize <= e.compressedSize * kDeflateMaxRatio;
  return false;
}

ZipStatus CZipReader::ReadEntry(size_t index, unsigned char* buffer, size_t size, const std::string& password) const {
  if (index >= entries_.size()) return ZipStatus::kBadIndex;
  const ZipEntry& e = entries_[index];
  if ((e.flags & kFlagStrongEncryption) || (e.method != kMethodStored && e.method != kMethodDeflated) ||
      has_zip64_marker(e))
    return ZipStatus::kUnsupported;
  uint64_t at = 0;
  uint16_t modTime = 0;
  if (!locate_data(data_, size_, e, at, modTime)) return ZipStatus::kCorrupt;
  const unsigned char* bytes = data_ + at;
  uint64_t length = e.compressedSize;
  const bool encrypted = (e.flags & kFlagEncrypted) != 0;
  CipherKeys keys;
  if (encrypted) {
    if (length < kCryptHeaderSize) return ZipStatus::kCorrupt;
    if (!start_decryption(password, bytes, e.flags, e.crc, modTime, keys)) return ZipStatus::kBadPassword;
    bytes += kCryptHeaderSize;
    length -= kCryptHeaderSize;
  }
  ZipStatus status;
  if (e.method == kMethodStored) {
    if (length != e.uncompressedSize) return ZipStatus::kCorrupt;
    status = copy_stored(bytes, e, encrypted ? &keys : nullptr, buffer, size);
  } else {
    DataSource source(bytes, length, encrypted ? &keys : nullptr);
    status = inflate_entry(source, e, buffer, size);
  }
  // The header check passes one wrong password in 256; the data then decides.
  if (encrypted && status == ZipStatus::kCorrupt) return ZipStatus::kBadPassword;
  return status;
}

}  // namespace VelUI
