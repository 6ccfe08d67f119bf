// zipfiles.cpp - a zip archive's files read whole through the toolkit's zip reader.
#include "zipfiles.h"

#include "zipreader.h"

namespace VelUI {

// Any entries read before a failure stay in files, so callers should go by the return value and
// not by whether files is empty.
bool ReadZipFiles(const uint8_t* data, size_t size, size_t maxEntrySize, std::vector<ZipFile>& files,
                  std::string& message) {
  files.clear();
  CZipReader reader;
  if (!reader.Open(data, size)) {
    message = "not a zip archive";
    return false;
  }
  for (size_t i = 0; i < reader.EntryCount(); ++i) {
    const ZipEntry& entry = reader.Entry(i);
    // Folder entries are skipped before any size check.
    if (!entry.name.empty() && entry.name.back() == '/') continue;
    // The directory's declared sizes are checked before anything is allocated, so maxEntrySize
    // bounds the resize below; a deflated entry that declares more than 1032 times its compressed
    // size is refused here too.
    if (!reader.SizesPlausible(i) || entry.uncompressedSize > maxEntrySize) {
      message = entry.name + ": entry too large or damaged";
      return false;
    }
    ZipFile file;
    file.name = entry.name;
    file.bytes.resize(static_cast<size_t>(entry.uncompressedSize));
    // An entry holding more than it declares reads as kMoreData: refused too.
    unsigned char spare = 0;
    // An empty entry still gets a one-byte buffer, so the reader is never given a null pointer.
    unsigned char* buffer = file.bytes.empty() ? &spare : file.bytes.data();
    const ZipStatus status = reader.ReadEntry(i, buffer, file.bytes.size());
    if (status != ZipStatus::kOk) {
      // The reader also returns kBadPassword when an encrypted entry's data fails its CRC, so such
      // an entry gets the encrypted message.
      message = entry.name + (status == ZipStatus::kUnsupported || status == ZipStatus::kBadPassword
                                  ? ": entry is encrypted or of an unsupported method"
                                  : ": entry does not read (damaged)");
      return false;
    }
    files.push_back(std::move(file));
  }
  return true;
}

}  // namespace VelUI
