// icon_fuzz.cpp - the packer's .ico reader; what it accepts must be the file's own images, one
// group entry each.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "velicon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CVelResTree tree;
  if (!VelAddIconResources(data, size, 128, 0, tree)) {
    if (!tree.types.empty()) std::abort();
    return 0;
  }
  if (tree.types.size() != 2) std::abort();
  const CVelResType& icons = tree.types[0];
  const std::vector<uint8_t>& group = tree.types[1].names.at(0).languages.at(0).data;
  size_t count = size_t(data[4] | data[5] << 8);
  if (icons.names.size() != count || group.size() != 6 + 14 * count) std::abort();
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = data + 6 + 16 * i;
    uint32_t length, offset;
    std::memcpy(&length, entry + 8, 4);  // the fuzz hosts are little-endian
    std::memcpy(&offset, entry + 12, 4);
    const std::vector<uint8_t>& image = icons.names[i].languages.at(0).data;
    if (image.size() != length || std::memcmp(image.data(), data + offset, length) != 0) std::abort();
  }
  return 0;
}
