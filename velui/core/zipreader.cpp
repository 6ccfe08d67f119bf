// zipreader.cpp - placeholder until the reader lands: no archive opens.
#include "zipreader.h"

namespace VelUI {

bool CZipReader::Open(const unsigned char*, size_t) { return false; }
void CZipReader::Close() {
  data_ = nullptr;
  size_ = 0;
  entries_.clear();
}
long CZipReader::FindEntry(const std::string&, bool) const { return -1; }
ZipStatus CZipReader::ReadEntry(size_t, unsigned char*, size_t, const std::string&) const { return ZipStatus::kBadIndex; }

}  // namespace VelUI
