// peresource_fuzz.cpp - the packer's PE resource reader, and when it reads, the writer and a read
// of what it wrote (which must give the written tree back).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "velperesource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CVelResTree tree;
  if (!VelReadPeResources(data, size, tree)) return 0;
  std::vector<uint8_t> written;
  if (!VelWritePeResources(data, size, tree, written)) return 0;
  CVelResTree back;
  const CVelPeResult r = VelReadPeResources(written.data(), written.size(), back);
  if (!r || back != VelSortedResTree(tree)) std::abort();
  return 0;
}
