// veljournalformat_test.cpp - the journal's bytes: every record type read back as written; a
// torn tail, a bad checksum, an oversized length and an unknown type stop the reading at the
// failing record's offset, keeping the records before it.
#include <gtest/gtest.h>

#include "veljournalformat.h"

// Builds one sample record per type with the fields that type uses; the path holds non-ASCII
// characters so the wide strings are checked round-tripping, and kRegValue's blob has an embedded
// zero byte and a high byte, which a length-counted std::string keeps.
static VelJournalRecord record(VelRecordType type) {
  VelJournalRecord r;
  r.type = type;
  switch (type) {
    case VelRecordType::kFolderCreated:
    case VelRecordType::kFileCreated: r.path = L"C:\\p\\\x00e9t\x00e9"; break;
    case VelRecordType::kFileAside:
    case VelRecordType::kSecurity:
      r.path = L"C:\\a.dll";
      r.second = L"C:\\a.dll.~vel0000";
      break;
    // The comma expressions set several fields in one statement; the numbers are only distinct
    // sample values to compare against.
    case VelRecordType::kRegKeyCreated: r.root = 2, r.view = 0x100, r.path = L"Software\\X"; break;
    case VelRecordType::kRegValue:
      r.root = 1, r.view = 0x200, r.path = L"Software\\X", r.second = L"v", r.existed = 1, r.valueType = 3;
      r.blob = std::string("\0\xff", 2);
      break;
    case VelRecordType::kRegKeyDeleted: r.root = 3, r.path = L"S-1\\K", r.blob = "tree"; break;
    case VelRecordType::kCommand: r.path = L"C:\\w\\regsvr32.exe", r.second = L"/s /u x.dll", r.third = L"verb"; break;
    case VelRecordType::kService: r.path = L"svc", r.existed = 1, r.blob = "cfg"; break;
    case VelRecordType::kCommit: break;
  }
  return r;
}

// Compares every field of the record, so a field the decoder drops or mixes up with another shows
// up even when the type matches.
static bool same(const VelJournalRecord& a, const VelJournalRecord& b) {
  return a.type == b.type && a.path == b.path && a.second == b.second && a.third == b.third && a.root == b.root &&
         a.view == b.view && a.existed == b.existed && a.valueType == b.valueType && a.blob == b.blob;
}

static VelJournalHeader header() {
  VelJournalHeader h;
  h.pid = 4242;
  h.started = 0x01D0A0B0C0D0E0F0ull;
  h.scope = VelJournalScope::kUser;
  h.productId = L"Vel.Product_1";
  return h;
}

// Writes the header and then one record of each of the ten types that record() handles, and
// expects all of them back in order.
TEST(JournalFormat, EveryRecordTypeReadsBackAsWritten) {
  std::string bytes = VelEncodeJournalHeader(header());
  // The loop relies on the record types being numbered 1 to 10 with no gaps, kCommit being 10.
  for (int t = 1; t <= 10; ++t) bytes += VelEncodeJournalRecord(record(static_cast<VelRecordType>(t)));
  VelJournalContents contents;
  const VelJournalParse parse = VelDecodeJournal(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &contents);
  ASSERT_EQ(parse.status, VelJournalStatus::kOk);
  // An offset equal to the input size means every byte was used and nothing was left unread after
  // the last record.
  EXPECT_EQ(parse.offset, bytes.size());
  EXPECT_EQ(contents.header.pid, 4242u);
  EXPECT_EQ(contents.header.started, 0x01D0A0B0C0D0E0F0ull);
  EXPECT_EQ(contents.header.scope, VelJournalScope::kUser);
  EXPECT_EQ(contents.header.productId, L"Vel.Product_1");
  ASSERT_EQ(contents.records.size(), 10u);
  for (int t = 1; t <= 10; ++t)
    EXPECT_TRUE(same(contents.records[t - 1], record(static_cast<VelRecordType>(t)))) << "type " << t;
}

TEST(JournalFormat, KnownBytesAndCrc) {
  EXPECT_EQ(VelCrc32("123456789", 9), 0xCBF43926u);  // the check value of zlib's CRC-32
  const std::string framed = VelEncodeJournalRecord(record(VelRecordType::kCommit));
  // A commit record carries no fields, so its payload is the type byte alone; the frame is a
  // 4-byte little-endian length, the 4-byte CRC and then that payload.
  EXPECT_EQ(framed, std::string("\x01\0\0\0\x93\x06\xd7\x32\x0a", 9)) << "length 1, crc, type 10";
  const std::string h = VelEncodeJournalHeader(header());
  EXPECT_EQ(h.substr(0, 12), std::string("VELJRNL1\x01\0\0\0", 12));
}

TEST(JournalFormat, AFailingRecordEndsTheJournalAtItsOffset) {
  const std::string head = VelEncodeJournalHeader(header());
  const std::string first = VelEncodeJournalRecord(record(VelRecordType::kFileCreated));
  const std::string second = VelEncodeJournalRecord(record(VelRecordType::kRegValue));
  std::string badCrc = second;
  // Offset 10 lies past the 8-byte frame, so this flips one bit of the payload and leaves the
  // stored CRC stale.
  badCrc[10] ^= 1;
  std::string oversize = second;
  oversize[3] = 0x01;  // length 16 MiB + ...
  // Frames a one-byte payload of type 11, one past kCommit, with a correct CRC, so the only thing
  // wrong with it is the type.
  std::string unknown = std::string("\x01\0\0\0", 4) + std::string(4, '\0') + "\x0b";
  const uint32_t crc = VelCrc32("\x0b", 1);
  // The CRC covers the payload only and is stored least significant byte first at bytes 4 to 7.
  for (int i = 0; i < 4; ++i) unknown[4 + i] = static_cast<char>(crc >> (8 * i));
  // A record of type 1 with a two-byte payload and a correct CRC: the frame and checksum pass, and
  // only the field decoding can fail.
  std::string shortFields = std::string("\x02\0\0\0", 4) + std::string(4, '\0') + std::string("\x01\x05", 2);
  const uint32_t crc2 = VelCrc32("\x01\x05", 2);
  for (int i = 0; i < 4; ++i) shortFields[4 + i] = static_cast<char>(crc2 >> (8 * i));
  const struct {
    const char* name;
    std::string tail;
    VelJournalStatus status;
    bool last;  // a torn record can only be the last
  } cases[] = {
      {"torn payload", second.substr(0, second.size() - 1), VelJournalStatus::kTornRecord, true},
      {"torn frame", second.substr(0, 5), VelJournalStatus::kTornRecord, true},
      {"bad crc", badCrc, VelJournalStatus::kBadChecksum, false},
      {"oversize", oversize, VelJournalStatus::kOversize, false},
      {"unknown type", unknown, VelJournalStatus::kUnknownType, false},
      {"fields short of the payload", shortFields, VelJournalStatus::kBadFields, false},
  };
  // A good commit record follows each non-torn failure, so a decoder that skipped the bad record
  // and read on would show two records instead of one.
  for (const auto& c : cases) {
    const std::string bytes = head + first + c.tail + (c.last ? "" : VelEncodeJournalRecord(record(VelRecordType::kCommit)));
    VelJournalContents contents;
    const VelJournalParse parse =
        VelDecodeJournal(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &contents);
    EXPECT_EQ(parse.status, c.status) << c.name;
    // In every case the reported offset is the start of the failing record, just after the header
    // and the one good record.
    EXPECT_EQ(parse.offset, head.size() + first.size()) << c.name;
    ASSERT_EQ(contents.records.size(), 1u) << c.name;
    EXPECT_EQ(contents.records[0].type, VelRecordType::kFileCreated) << c.name;
  }
}

// The header starts with the 8-byte magic and then the version at byte 8. Empty input, a wrong
// magic and a header short by one byte fail at offset 0; a changed version fails at offset 8,
// where the version field begins.
TEST(JournalFormat, BadHeaders) {
  std::string h = VelEncodeJournalHeader(header());
  std::string wrongVersion = h;
  wrongVersion[8] = 2;
  const struct {
    std::string bytes;
    VelJournalStatus status;
    size_t offset;
  } cases[] = {
      {"", VelJournalStatus::kBadHeader, 0},
      {"VELJRNL2" + h.substr(8), VelJournalStatus::kBadHeader, 0},
      {h.substr(0, h.size() - 1), VelJournalStatus::kBadHeader, 0},
      {wrongVersion, VelJournalStatus::kBadVersion, 8},
  };
  for (const auto& c : cases) {
    VelJournalContents contents;
    const VelJournalParse parse =
        VelDecodeJournal(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &contents);
    EXPECT_EQ(parse.status, c.status) << c.bytes.size();
    EXPECT_EQ(parse.offset, c.offset) << c.bytes.size();
  }
}

// The tree mixes a value with an empty name, an empty binary value, a subkey holding a value and a
// subkey with nothing in it.
TEST(JournalFormat, RegistryTreeAndServiceBlobs) {
  VelRegTree tree;
  tree.values.push_back({L"", 1, std::string("d\0\0\0", 4)});
  tree.values.push_back({L"bin", 3, std::string()});
  VelRegTree sub;
  sub.values.push_back({L"q", 11, std::string(8, '\x07')});
  tree.keys.emplace_back(L"sub", sub);
  tree.keys.emplace_back(L"empty", VelRegTree());
  const std::string blob = VelEncodeRegTree(tree);
  VelRegTree back;
  ASSERT_EQ(VelDecodeRegTree(blob, &back).status, VelJournalStatus::kOk);
  ASSERT_EQ(back.values.size(), 2u);
  EXPECT_EQ(back.values[0].data, std::string("d\0\0\0", 4));
  ASSERT_EQ(back.keys.size(), 2u);
  EXPECT_EQ(back.keys[0].first, L"sub");
  EXPECT_EQ(back.keys[0].second.values[0].type, 11u);
  // Both a missing last byte and one extra byte fail, so the decoder requires the blob to be used
  // up exactly.
  EXPECT_EQ(VelDecodeRegTree(blob.substr(0, blob.size() - 1), &back).status, VelJournalStatus::kBadFields);
  EXPECT_EQ(VelDecodeRegTree(blob + "x", &back).status, VelJournalStatus::kBadFields);

  VelSavedService s;
  s.serviceType = 0x10, s.startType = 2, s.errorControl = 1, s.running = 1;
  s.binaryPath = L"\"C:\\p\\svc.exe\" -k", s.displayName = L"Svc", s.account = L"LocalSystem";
  VelSavedService t;
  ASSERT_EQ(VelDecodeSavedService(VelEncodeSavedService(s), &t).status, VelJournalStatus::kOk);
  EXPECT_EQ(t.binaryPath, s.binaryPath);
  EXPECT_EQ(t.account, s.account);
  EXPECT_EQ(t.running, 1);
  // Three bytes are too few for the saved service's fields.
  EXPECT_EQ(VelDecodeSavedService("abc", &t).status, VelJournalStatus::kBadFields);
}
