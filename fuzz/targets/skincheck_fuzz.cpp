// skincheck_fuzz.cpp - the packer's skin checks over arbitrary markup documents and entry names:
// parse faults, pictures, font ids, includes and element names, and the message built of them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzzinput.h"
#include "velskincheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  // The archive's entry names, "\n" separated, up to a NUL; then documents "name\nbytes", NUL separated.
  std::vector<std::string> entries;
  const std::string names = in.Piece(0);
  for (size_t at = 0; at <= names.size();) {
    const size_t end = names.find('\n', at);
    entries.push_back(names.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  std::vector<VelSkinDocument> documents;
  while (in.Left() > 0 && documents.size() < 8) {
    const std::string piece = in.Piece(0);
    const size_t split = piece.find('\n');
    VelSkinDocument doc;
    doc.name = piece.substr(0, split);
    if (split != std::string::npos) doc.bytes.assign(piece.begin() + split + 1, piece.end());
    documents.push_back(std::move(doc));
  }
  const VelSkinCheckResult result = VelCheckSkin(documents, entries);
  if (result.ok != result.faults.empty() || result.ok != result.message.empty()) __builtin_trap();
  return 0;
}
