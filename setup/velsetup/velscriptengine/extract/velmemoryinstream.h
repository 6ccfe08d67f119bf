// velmemoryinstream.h - a seekable, read-only decoder stream over a block of memory.
#pragma once
#include <7zTypes.h>

// Owns nothing: the block must outlive the stream. A stored payload keeps its first two bytes
// exchanged; with exchangeHead the stream presents them in archive order, so the block itself
// (a mapped resource) is never written.
class CVelMemoryInStream {
 public:
  CVelMemoryInStream(const void* data, UInt32 size, bool exchangeHead);
  CVelMemoryInStream(const CVelMemoryInStream&) = delete;
  CVelMemoryInStream& operator=(const CVelMemoryInStream&) = delete;

  ISeekInStreamPtr Stream() const { return &vt_; }
  UInt32 Position() const { return pos_; }

 private:
  static CVelMemoryInStream* From(ISeekInStreamPtr p);
  static SRes Read(ISeekInStreamPtr p, void* buf, size_t* size);
  static SRes Seek(ISeekInStreamPtr p, Int64* pos, ESzSeek origin);

  ISeekInStream vt_;  // first member: the decoder hands it back to Read and Seek
  const Byte* data_;
  UInt32 size_;
  UInt32 pos_ = 0;
  bool exchangeHead_;
};
