// velpackreader.cpp - buffered reads of one packed stream of the archive.
#include "velbytesource.h"

#include <cstdlib>
#include <new>

// A zero size yields nullptr rather than whatever malloc(0) returns.
static void* run_time_alloc(ISzAllocPtr, size_t size) { return size ? std::malloc(size) : nullptr; }
static void run_time_free(ISzAllocPtr, void* address) { std::free(address); }
static const ISzAlloc kRunTimeAlloc = {run_time_alloc, run_time_free};

ISzAllocPtr VelRunTimeAlloc() { return &kRunTimeAlloc; }

CVelPackReader::CVelPackReader(ISeekInStreamPtr stream, UInt64 pos, UInt64 size)
    : stream_(stream), pos_(pos), left_(size) {}

SRes CVelPackReader::Look(const Byte** data, size_t* size) {
  // The buffer is refilled only when it is used up and packed bytes remain. Once left_ reaches 0,
  // an empty buffer reports size 0.
  if (start_ == end_ && left_ != 0) {
    if (!buffer_) {
      // The buffer is allocated once: a stream shorter than kBufferMax gets a buffer of exactly
      // its size.
      capacity_ = left_ < kBufferMax ? static_cast<size_t>(left_) : kBufferMax;
      buffer_.reset(new (std::nothrow) Byte[capacity_]);
      if (!buffer_) return SZ_ERROR_MEM;
    }
    Int64 offset = static_cast<Int64>(pos_);
    // The reader seeks to pos_ before every refill, so the read does not depend on where any other
    // user left the stream.
    SRes res = ISeekInStream_Seek(stream_, &offset, SZ_SEEK_SET);
    if (res != SZ_OK) return res;
    // A clamping stream that lands short of pos_ means the packed stream starts past its end.
    if (static_cast<UInt64>(offset) != pos_) return SZ_ERROR_INPUT_EOF;
    const size_t want = left_ < capacity_ ? static_cast<size_t>(left_) : capacity_;
    size_t got = 0;
    // Read may return fewer bytes than asked, so the loop repeats until want is reached, and a
    // zero-length piece means the data has ended.
    while (got < want) {
      size_t piece = want - got;
      res = ISeekInStream_Read(stream_, buffer_.get() + got, &piece);
      if (res != SZ_OK) return res;
      if (piece == 0) break;
      got += piece;
    }
    // Nothing read while bytes are still expected means truncated input.
    if (got == 0) return SZ_ERROR_INPUT_EOF;
    pos_ += got;
    left_ -= got;
    start_ = 0;
    end_ = got;
  }
  *data = buffer_ ? buffer_.get() + start_ : nullptr;
  *size = end_ - start_;
  return SZ_OK;
}
