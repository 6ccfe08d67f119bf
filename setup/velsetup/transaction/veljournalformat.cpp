// veljournalformat.cpp - the install journal's encoder and decoder (little-endian, UTF-16LE text
// with a u32 count of code units, blobs with a u32 byte count).
#include "veljournalformat.h"

#include <array>

// The eight bytes every journal starts with; read_header compares them one by one and reports
// kBadHeader at offset 0 on the first byte that differs.
static const char kMagic[8] = {'V', 'E', 'L', 'J', 'R', 'N', 'L', '1'};
// The deepest nesting read_tree accepts. The root is depth 0, so a tree nested more than 512
// levels below the root is rejected instead of recursing further.
static constexpr size_t kMaxTreeDepth = 512;

// Builds the lookup table of a table-driven CRC-32. Entry i is byte i after eight shift-and-xor
// steps, so VelCrc32 can consume one whole byte per lookup.
static std::array<uint32_t, 256> make_crc_table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

// crc is the result of an earlier call. Inverting it on entry and exit lets calls chain:
// VelCrc32(b, n, VelCrc32(a, m)) gives the CRC of a followed by b, and the default 0 starts fresh.
// The table is built once, on first use.
uint32_t VelCrc32(const void* data, size_t size, uint32_t crc) {
  static const std::array<uint32_t, 256> table = make_crc_table();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// ---------------------------------------------------------------- writing

namespace {
// Appends little-endian fields to one growing string; each field must be written in the same order
// the Reader reads it back.
class Writer {
 public:
  void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  // The lowest byte goes first: 0x01020304 becomes 04 03 02 01.
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  // The length is counted in code units, not bytes, and each unit is written low byte first: "AB"
  // becomes 02 00 00 00 41 00 42 00.
  void Text(const VelString& text) {
    U32(static_cast<uint32_t>(text.size()));
    for (VelChar c : text) {
      const uint16_t unit = static_cast<uint16_t>(c);
      U8(static_cast<uint8_t>(unit));
      U8(static_cast<uint8_t>(unit >> 8));
    }
  }
  void Blob(const std::string& bytes) {
    U32(static_cast<uint32_t>(bytes.size()));
    out_ += bytes;
  }
  void Raw(const void* data, size_t size) { out_.append(static_cast<const char*>(data), size); }
  std::string& Bytes() { return out_; }

 private:
  std::string out_;
};

// Reads fields from a byte range it does not own. After one read runs past the end, ok_ stays
// false and every later read returns 0 or empty without moving. A caller can therefore read a
// whole record and check Ok() once at the end.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Ok() const { return ok_; }
  size_t At() const { return at_; }
  bool AtEnd() const { return at_ == size_; }
  uint8_t U8() { return Need(1) ? data_[at_++] : 0; }
  uint32_t U32() {
    if (!Need(4)) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(data_[at_++]) << (8 * i);
    return v;
  }
  uint64_t U64() {
    if (!Need(8)) return 0;
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(data_[at_++]) << (8 * i);
    return v;
  }
  // The count is checked against the bytes left before the string is allocated. With 5 bytes left,
  // a count of 3 needs 6 bytes and fails, so a corrupt count cannot ask for a huge buffer.
  VelString Text() {
    const uint32_t count = U32();
    if (!ok_ || count > (size_ - at_) / 2) return Fail(), VelString();
    VelString text(count, VelChar(0));
    for (uint32_t i = 0; i < count; ++i, at_ += 2)
      text[i] = static_cast<VelChar>(data_[at_] | (static_cast<uint16_t>(data_[at_ + 1]) << 8));
    return text;
  }
  // Uses the same guard as Text, counted in bytes: a count above the bytes left fails before any
  // copy.
  std::string Blob() {
    const uint32_t count = U32();
    if (!ok_ || count > size_ - at_) return Fail(), std::string();
    std::string bytes(reinterpret_cast<const char*>(data_ + at_), count);
    at_ += count;
    return bytes;
  }
  // at_ never passes size_, so size_ - at_ cannot wrap around; one failed Need makes every later
  // read fail too.
  bool Need(size_t n) {
    if (!ok_ || size_ - at_ < n) return Fail(), false;
    return true;
  }
  void Fail() { ok_ = false; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
};
}  // namespace

// Writes the fields read_header reads, in the same order. With an empty product id the header is 8
// + 4 + 4 + 8 + 1 + 4 = 29 bytes.
std::string VelEncodeJournalHeader(const VelJournalHeader& header) {
  Writer w;
  w.Raw(kMagic, sizeof kMagic);
  w.U32(header.version);
  w.U32(header.pid);
  w.U64(header.started);
  w.U8(static_cast<uint8_t>(header.scope));
  w.Text(header.productId);
  // Bytes returns a reference, so std::move hands the buffer out instead of copying it; the other
  // encoders do the same.
  return std::move(w.Bytes());
}

static void write_registry_place(Writer& w, const VelJournalRecord& r) {
  w.U32(r.root);
  w.U32(r.view);
  w.Text(r.path);
}

// Must stay in step, field for field, with read_fields. A field added on one side only makes
// records fail with kBadFields or be read into the wrong members.
static void write_fields(Writer& w, const VelJournalRecord& r) {
  switch (r.type) {
    case VelRecordType::kFolderCreated:
    case VelRecordType::kFileCreated: w.Text(r.path); break;
    case VelRecordType::kFileAside:
    case VelRecordType::kSecurity:
      w.Text(r.path);
      w.Text(r.second);
      break;
    case VelRecordType::kRegKeyCreated: write_registry_place(w, r); break;
    case VelRecordType::kRegValue:
      write_registry_place(w, r);
      w.Text(r.second);
      w.U8(r.existed);
      w.U32(r.valueType);
      w.Blob(r.blob);
      break;
    case VelRecordType::kRegKeyDeleted:
      write_registry_place(w, r);
      w.Blob(r.blob);
      break;
    case VelRecordType::kCommand:
      w.Text(r.path);
      w.Text(r.second);
      w.Text(r.third);
      break;
    case VelRecordType::kService:
      w.Text(r.path);
      w.U8(r.existed);
      w.Blob(r.blob);
      break;
    case VelRecordType::kCommit: break;
  }
}

// The payload is built first so its size and CRC can go in front of it. The CRC covers the type
// byte and the fields but not the length. A commit record has a 1-byte payload and is 9 bytes
// framed.
std::string VelEncodeJournalRecord(const VelJournalRecord& record) {
  Writer payload;
  payload.U8(static_cast<uint8_t>(record.type));
  write_fields(payload, record);
  const std::string& bytes = payload.Bytes();
  Writer framed;
  framed.U32(static_cast<uint32_t>(bytes.size()));
  framed.U32(VelCrc32(bytes.data(), bytes.size()));
  framed.Raw(bytes.data(), bytes.size());
  return std::move(framed.Bytes());
}

// ---------------------------------------------------------------- reading

static void read_registry_place(Reader& r, VelJournalRecord* out) {
  out->root = r.U32();
  out->view = r.U32();
  out->path = r.Text();
}

// False for a type this reader does not know.
static bool read_fields(Reader& r, VelJournalRecord* out) {
  // out->type comes from a raw byte, so it may be 0 or above 10. Such values match no case and
  // reach the final false, which read_record reports as kUnknownType.
  switch (out->type) {
    case VelRecordType::kFolderCreated:
    case VelRecordType::kFileCreated: out->path = r.Text(); return true;
    case VelRecordType::kFileAside:
    case VelRecordType::kSecurity:
      out->path = r.Text();
      out->second = r.Text();
      return true;
    case VelRecordType::kRegKeyCreated: read_registry_place(r, out); return true;
    case VelRecordType::kRegValue:
      read_registry_place(r, out);
      out->second = r.Text();
      out->existed = r.U8();
      out->valueType = r.U32();
      out->blob = r.Blob();
      return true;
    case VelRecordType::kRegKeyDeleted:
      read_registry_place(r, out);
      out->blob = r.Blob();
      return true;
    case VelRecordType::kCommand:
      out->path = r.Text();
      out->second = r.Text();
      out->third = r.Text();
      return true;
    case VelRecordType::kService:
      out->path = r.Text();
      out->existed = r.U8();
      out->blob = r.Blob();
      return true;
    case VelRecordType::kCommit: return true;
  }
  return false;
}

static VelJournalParse fail(VelJournalStatus status, size_t offset) { return VelJournalParse{status, offset}; }

static VelJournalParse read_header(Reader& r, VelJournalHeader* out) {
  if (!r.Need(sizeof kMagic)) return fail(VelJournalStatus::kBadHeader, 0);
  for (char c : kMagic)
    if (r.U8() != static_cast<uint8_t>(c)) return fail(VelJournalStatus::kBadHeader, 0);
  out->version = r.U32();
  // A wrong version is reported only when the version field was read in full, at offset 8 where it
  // starts. A header cut off before that point falls through to the kBadHeader check below.
  if (r.Ok() && out->version != kVelJournalVersion) return fail(VelJournalStatus::kBadVersion, sizeof kMagic);
  out->pid = r.U32();
  out->started = r.U64();
  const uint8_t scope = r.U8();
  // The scope is stored before it is checked, but any byte above 1 still fails the header below,
  // so a kOk result never carries an unknown scope.
  out->scope = scope == 1 ? VelJournalScope::kUser : VelJournalScope::kMachine;
  out->productId = r.Text();
  if (!r.Ok() || scope > 1) return fail(VelJournalStatus::kBadHeader, 0);
  // On success the offset is the header's length, which is where the first record starts.
  return fail(VelJournalStatus::kOk, r.At());
}

// One framed record at data (size bytes left).
static VelJournalParse read_record(const uint8_t* data, size_t size, VelJournalRecord* out) {
  Reader frame(data, size);
  const uint32_t length = frame.U32();
  const uint32_t crc = frame.U32();
  // Fewer than 8 bytes left means the length or the CRC itself was cut short. Past this check size
  // is at least 8, so size - 8 cannot wrap around.
  if (!frame.Ok()) return fail(VelJournalStatus::kTornRecord, 0);
  if (length > kVelJournalMaxPayload) return fail(VelJournalStatus::kOversize, 0);
  // An empty payload has no type byte, so it cannot be a record.
  if (length == 0) return fail(VelJournalStatus::kBadFields, 0);
  if (size - 8 < length) return fail(VelJournalStatus::kTornRecord, 0);
  if (VelCrc32(data + 8, length) != crc) return fail(VelJournalStatus::kBadChecksum, 0);
  Reader r(data + 8, length);
  out->type = static_cast<VelRecordType>(r.U8());
  if (!read_fields(r, out)) return fail(VelJournalStatus::kUnknownType, 0);
  // Every payload byte must be used: bytes left over after a type's fields fail in the same way as
  // a payload that runs short.
  if (!r.Ok() || !r.AtEnd()) return fail(VelJournalStatus::kBadFields, 0);
  // A kOk offset tells the caller how far to advance: the 8 frame bytes plus the payload.
  return fail(VelJournalStatus::kOk, 8 + length);
}

VelJournalParse VelDecodeJournal(const uint8_t* data, size_t size, VelJournalContents* out) {
  out->records.clear();
  Reader r(data, size);
  const VelJournalParse header = read_header(r, &out->header);
  if (header.status != VelJournalStatus::kOk) return header;
  size_t at = header.offset;
  // Each record starts where the last one ended. A failing record's status is returned with the
  // offset of its frame's start, counted from the start of the journal, and the records already
  // pushed stay in out.
  while (at < size) {
    VelJournalRecord record;
    const VelJournalParse one = read_record(data + at, size - at, &record);
    if (one.status != VelJournalStatus::kOk) return fail(one.status, at);
    out->records.push_back(std::move(record));
    at += one.offset;
  }
  // With no records at all, this offset is the header's length.
  return fail(VelJournalStatus::kOk, at);
}

// ---------------------------------------------------------------- saved registry trees

static void write_tree(Writer& w, const VelRegTree& tree) {
  // Each count comes before its items. Subkeys recurse, so each subkey's name is followed directly
  // by its whole tree.
  w.U32(static_cast<uint32_t>(tree.values.size()));
  for (const VelRegTreeValue& v : tree.values) {
    w.Text(v.name);
    w.U32(v.type);
    w.Blob(v.data);
  }
  w.U32(static_cast<uint32_t>(tree.keys.size()));
  for (const auto& key : tree.keys) {
    w.Text(key.first);
    write_tree(w, key.second);
  }
}

std::string VelEncodeRegTree(const VelRegTree& tree) {
  Writer w;
  write_tree(w, tree);
  return std::move(w.Bytes());
}

// Counts are checked against the bytes left (each entry takes at least 8 bytes), so a bad count
// cannot make a huge allocation.
static bool read_tree(Reader& r, VelRegTree* out, size_t depth) {
  if (depth > kMaxTreeDepth) return false;
  const uint32_t values = r.U32();
  for (uint32_t i = 0; r.Ok() && i < values; ++i) {
    VelRegTreeValue v;
    v.name = r.Text();
    v.type = r.U32();
    v.data = r.Blob();
    // A value whose read failed is dropped, and the loop then stops because r is no longer Ok.
    if (r.Ok()) out->values.push_back(std::move(v));
  }
  const uint32_t keys = r.U32();
  for (uint32_t i = 0; r.Ok() && i < keys; ++i) {
    std::pair<VelString, VelRegTree> key;
    key.first = r.Text();
    // One subkey's failure stops the whole tree at once; the keys read so far stay in out.
    if (!r.Ok() || !read_tree(r, &key.second, depth + 1)) return false;
    out->keys.push_back(std::move(key));
  }
  return r.Ok();
}

VelJournalParse VelDecodeRegTree(const std::string& blob, VelRegTree* out) {
  *out = VelRegTree();
  Reader r(reinterpret_cast<const uint8_t*>(blob.data()), blob.size());
  // Bytes left over after a complete tree also fail. The offset is where reading stopped.
  if (!read_tree(r, out, 0) || !r.AtEnd()) return fail(VelJournalStatus::kBadFields, r.At());
  return fail(VelJournalStatus::kOk, r.At());
}

// ---------------------------------------------------------------- saved services

std::string VelEncodeSavedService(const VelSavedService& s) {
  // The field order must match VelDecodeSavedService exactly.
  Writer w;
  w.U32(s.serviceType);
  w.U32(s.startType);
  w.U32(s.errorControl);
  w.U8(s.running);
  w.Text(s.binaryPath);
  w.Text(s.displayName);
  w.Text(s.account);
  return std::move(w.Bytes());
}

VelJournalParse VelDecodeSavedService(const std::string& blob, VelSavedService* out) {
  // out is not reset first. On failure, the fields before the bad one hold read values and the
  // rest hold 0 or empty, so out is usable only when the status is kOk.
  Reader r(reinterpret_cast<const uint8_t*>(blob.data()), blob.size());
  out->serviceType = r.U32();
  out->startType = r.U32();
  out->errorControl = r.U32();
  out->running = r.U8();
  out->binaryPath = r.Text();
  out->displayName = r.Text();
  out->account = r.Text();
  if (!r.Ok() || !r.AtEnd()) return fail(VelJournalStatus::kBadFields, r.At());
  return fail(VelJournalStatus::kOk, r.At());
}
