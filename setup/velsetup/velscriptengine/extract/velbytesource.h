// velbytesource.h - the pull interface between the coders of a folder, and the reader of one packed
// stream. Pure code (no Win32).
#pragma once
#include <7zTypes.h>

#include <cstddef>
#include <memory>

// A coder's output, read in views: Look shows the next bytes without taking them, Skip takes them.
// A view stays valid until Skip; an empty view means the stream ended and its end was checked.
class IVelByteSource {
 public:
  virtual ~IVelByteSource() = default;
  virtual SRes Look(const Byte** data, size_t* size) = 0;
  // count is at most the size of the last view.
  virtual void Skip(size_t count) = 0;
};

// Reads [pos, pos + size) of the archive stream through a buffer of its own; the stream may be
// shared with other readers, each seeks to its own position before reading.
class CVelPackReader : public IVelByteSource {
 public:
  CVelPackReader(ISeekInStreamPtr stream, UInt64 pos, UInt64 size);
  SRes Look(const Byte** data, size_t* size) override;
  void Skip(size_t count) override { start_ += count; }

 private:
  static constexpr size_t kBufferMax = 1 << 18;

  ISeekInStreamPtr stream_;
  UInt64 pos_;
  UInt64 left_;
  std::unique_ptr<Byte[]> buffer_;
  size_t capacity_ = 0;
  size_t start_ = 0;
  size_t end_ = 0;
};

// The run-time heap as the LZMA SDK's allocator, for every allocation the decoders make.
ISzAllocPtr VelRunTimeAlloc();
