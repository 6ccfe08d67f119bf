// veljournalformat.h - the install journal's bytes: header, framed records, CRC-32, and the blobs
// of a saved registry tree and a saved service; pure code (no Win32).
//
// All numbers little-endian; text is a u32 count of UTF-16 units and the units; a blob is a u32
// byte count and the bytes.
//   header  "VELJRNL1", u32 version (1), u32 writer pid, u64 FILETIME started, u8 scope
//           (0 machine, 1 user), text product id
//   record  u32 payload length (at most 16 MiB), u32 CRC-32 of the payload (zlib's), payload:
//           u8 type, then by type
//     1 folder created      text path
//     2 file created        text path
//     3 file aside          text path, text aside
//     4 key created         u32 root (0 HKCR, 1 HKCU, 2 HKLM, 3 HKU), u32 view, text key
//     5 value               u32 root, u32 view, text key, text name, u8 existed, u32 type, blob data
//     6 key deleted         u32 root, u32 view, text key, blob tree
//     7 command             text program, text arguments, text shell verb (empty: run the program)
//     8 service             text name, u8 existed, blob saved service
//     9 access rules        text path, text SDDL (owner and DACL)
//    10 commit              nothing
//   tree    u32 value count, each: text name, u32 type, blob data; u32 subkey count, each: text
//           name, tree
//   service u32 service type, u32 start type, u32 error control, u8 running, text binary path,
//           text display name, text account
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "velchar.h"

constexpr uint32_t kVelJournalVersion = 1;
constexpr uint32_t kVelJournalMaxPayload = 16u << 20;

enum class VelJournalScope : uint8_t { kMachine = 0, kUser = 1 };

struct VelJournalHeader {
  uint32_t version = kVelJournalVersion;
  uint32_t pid = 0;
  uint64_t started = 0;  // FILETIME
  VelJournalScope scope = VelJournalScope::kMachine;
  VelString productId;
};

enum class VelRecordType : uint8_t {
  kFolderCreated = 1,
  kFileCreated = 2,
  kFileAside = 3,
  kRegKeyCreated = 4,
  kRegValue = 5,
  kRegKeyDeleted = 6,
  kCommand = 7,
  kService = 8,
  kSecurity = 9,
  kCommit = 10,
};

// One record; the fields its type does not carry stay empty.
struct VelJournalRecord {
  VelRecordType type = VelRecordType::kCommit;
  VelString path;    // path; registry key; program; service name
  VelString second;  // aside; value name; arguments; SDDL
  VelString third;   // shell verb
  uint32_t root = 0;
  uint32_t view = 0;
  uint8_t existed = 0;
  uint32_t valueType = 0;
  std::string blob;  // value data; saved key tree; saved service
};

enum class VelJournalStatus {
  kOk,
  kBadHeader,    // no magic, or a header cut short
  kBadVersion,   // a format this reader does not know
  kTornRecord,   // the last record is cut short (a write the process did not finish)
  kBadChecksum,  // a record's CRC does not match its payload
  kOversize,     // a record's length is above kVelJournalMaxPayload
  kUnknownType,  // a record type this reader does not know
  kBadFields,    // a record's fields do not fill its payload exactly
};

struct VelJournalParse {
  VelJournalStatus status = VelJournalStatus::kOk;
  size_t offset = 0;  // where the failing part starts (the end of the input when kOk)
};

struct VelJournalContents {
  VelJournalHeader header;
  std::vector<VelJournalRecord> records;  // every whole, valid record before a failing one
};

uint32_t VelCrc32(const void* data, size_t size, uint32_t crc = 0);

std::string VelEncodeJournalHeader(const VelJournalHeader& header);
// The record framed as written: length, CRC, payload.
std::string VelEncodeJournalRecord(const VelJournalRecord& record);
// Reads a whole journal. The records before a failing one are kept: a failing tail is the
// change that was never made (each record is written before its change).
VelJournalParse VelDecodeJournal(const uint8_t* data, size_t size, VelJournalContents* out);

// A registry key's tree, as saved before the key is deleted.
struct VelRegTreeValue {
  VelString name;
  uint32_t type = 0;
  std::string data;
};
struct VelRegTree {
  std::vector<VelRegTreeValue> values;
  std::vector<std::pair<VelString, VelRegTree>> keys;
};
std::string VelEncodeRegTree(const VelRegTree& tree);
// Depth is bounded (the registry's own limit is 512 levels).
VelJournalParse VelDecodeRegTree(const std::string& blob, VelRegTree* out);

// A service's configuration, as saved before it is changed.
struct VelSavedService {
  uint32_t serviceType = 0;
  uint32_t startType = 0;
  uint32_t errorControl = 0;
  uint8_t running = 0;
  VelString binaryPath;
  VelString displayName;
  VelString account;
};
std::string VelEncodeSavedService(const VelSavedService& service);
VelJournalParse VelDecodeSavedService(const std::string& blob, VelSavedService* out);
