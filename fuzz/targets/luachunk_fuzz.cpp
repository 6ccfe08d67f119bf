// luachunk_fuzz.cpp - the Lua chunk reader and writer: whatever reads must write back to the same
// bytes, and survive a trip through the other size_t width unchanged.
#include <algorithm>
#include <cstdlib>

#include "velluachunk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VelLuaChunk chunk;
  const VelLuaChunkReadResult read = VelReadLuaChunk(data, size, chunk);
  if (!read.ok()) {
    if (read.offset > size) std::abort();
    return 0;
  }
  const VelLuaChunkWriteResult same = VelWriteLuaChunk(chunk.main, chunk.sizeT);
  if (!same.ok || same.bytes.size() != size || !std::equal(same.bytes.begin(), same.bytes.end(), data)) std::abort();
  const VelLuaChunkWriteResult other = VelWriteLuaChunk(chunk.main, 12 - chunk.sizeT);
  if (!other.ok) return 0;
  VelLuaChunk back;
  if (!VelReadLuaChunk(other.bytes.data(), other.bytes.size(), back).ok()) std::abort();
  const VelLuaChunkWriteResult again = VelWriteLuaChunk(back.main, chunk.sizeT);
  if (!again.ok || again.bytes != same.bytes) std::abort();
  return 0;
}
