// veljournalformat.h - the install journal's bytes: header, framed records, CRC-32, and the blobs
// of a saved registry tree and a saved service; pure code (no Win32).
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

// One record; which fields a type carries is in the encoder (the others stay empty).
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
