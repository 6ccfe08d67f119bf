// journal_fuzz.cpp - the install journal: read any bytes; what was read must write back to bytes
// that read the same, and the saved registry trees and services inside must read without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "veljournalformat.h"

static bool same(const VelJournalRecord& a, const VelJournalRecord& b) {
  return a.type == b.type && a.path == b.path && a.second == b.second && a.third == b.third && a.root == b.root &&
         a.view == b.view && a.existed == b.existed && a.valueType == b.valueType && a.blob == b.blob;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VelJournalContents contents;
  const VelJournalParse parse = VelDecodeJournal(data, size, &contents);
  if (parse.offset > size) std::abort();
  if (parse.status == VelJournalStatus::kBadHeader || parse.status == VelJournalStatus::kBadVersion) return 0;
  std::string bytes = VelEncodeJournalHeader(contents.header);
  for (const VelJournalRecord& r : contents.records) {
    bytes += VelEncodeJournalRecord(r);
    VelRegTree tree;
    VelSavedService service;
    if (r.type == VelRecordType::kRegKeyDeleted && VelDecodeRegTree(r.blob, &tree).status == VelJournalStatus::kOk &&
        VelEncodeRegTree(tree) != r.blob)
      std::abort();
    if (r.type == VelRecordType::kService && VelDecodeSavedService(r.blob, &service).status == VelJournalStatus::kOk &&
        VelEncodeSavedService(service) != r.blob)
      std::abort();
  }
  // Only whole records were kept, and they are exactly the bytes before the failing one.
  if (bytes.size() != parse.offset || bytes.compare(0, bytes.size(), reinterpret_cast<const char*>(data), bytes.size()) != 0)
    std::abort();
  VelJournalContents again;
  const VelJournalParse second = VelDecodeJournal(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &again);
  if (second.status != VelJournalStatus::kOk || again.records.size() != contents.records.size()) std::abort();
  for (size_t i = 0; i < again.records.size(); ++i)
    if (!same(again.records[i], contents.records[i])) std::abort();
  return 0;
}
