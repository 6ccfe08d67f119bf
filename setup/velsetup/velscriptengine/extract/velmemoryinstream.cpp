// velmemoryinstream.cpp - reads and clamped seeks over a memory block.
#include "velmemoryinstream.h"

#include <cstring>

// The Windows code for an invalid parameter.
constexpr SRes kInvalidOrigin = 87;

// exchangeHead is kept only when the block has at least two bytes, so the head exchange in Read
// never reads outside a shorter block.
CVelMemoryInStream::CVelMemoryInStream(const void* data, UInt32 size, bool exchangeHead)
    : data_(static_cast<const Byte*>(data)), size_(size), exchangeHead_(exchangeHead && size >= 2) {
  vt_.Read = Read;
  vt_.Seek = Seek;
}

CVelMemoryInStream* CVelMemoryInStream::From(ISeekInStreamPtr p) {
  return reinterpret_cast<CVelMemoryInStream*>(const_cast<ISeekInStream*>(p));
}

SRes CVelMemoryInStream::Read(ISeekInStreamPtr p, void* buf, size_t* size) {
  CVelMemoryInStream* self = From(p);
  // Seek clamps pos_ to size_, and Read advances it by at most left, so this subtraction cannot
  // wrap.
  const size_t left = self->size_ - self->pos_;
  const size_t count = *size < left ? *size : left;
  Byte* out = static_cast<Byte*>(buf);
  if (count) std::memcpy(out, self->data_ + self->pos_, count);
  // Each head byte that falls inside the copied range is replaced by the other one. With pos_ 1
  // and count 4, i = 1 writes data_[0] to out[0], and i = 0 lies before the range and is skipped.
  if (self->exchangeHead_) {
    for (UInt32 i = 0; i < 2; ++i)
      if (i >= self->pos_ && i < self->pos_ + count) out[i - self->pos_] = self->data_[1 - i];
  }
  self->pos_ += static_cast<UInt32>(count);
  *size = count;
  return SZ_OK;
}

SRes CVelMemoryInStream::Seek(ISeekInStreamPtr p, Int64* pos, ESzSeek origin) {
  CVelMemoryInStream* self = From(p);
  Int64 base = 0;
  switch (origin) {
    case SZ_SEEK_SET: base = 0; break;
    case SZ_SEEK_CUR: base = self->pos_; break;
    case SZ_SEEK_END: base = self->size_; break;
    // An unknown origin leaves the position unchanged.
    default: return kInvalidOrigin;
  }
  // Clamped to the block: no later read can start outside it.
  const Int64 end = self->size_;
  Int64 target;
  // With size 100 and SZ_SEEK_CUR at 90, *pos 20 exceeds 10 and gives 100. *pos -95 is below -90
  // and gives 0.
  if (*pos >= 0)
    target = *pos > end - base ? end : base + *pos;
  else
    target = *pos < -base ? 0 : base + *pos;
  self->pos_ = static_cast<UInt32>(target);
  *pos = target;
  return SZ_OK;
}
