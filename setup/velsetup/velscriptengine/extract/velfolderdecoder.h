// velfolderdecoder.h - one folder (solid block) of a 7z archive decoded as a stream: the coder
// layouts the LZMA SDK's 7z decoder accepts, with the same result codes, in bounded memory.
// Pure code (no Win32).
#pragma once
#include <7z.h>

#include "velfoldercoders.h"

class CVelFolderDecoder {
 public:
  // Sets up the coders of folderIndex; the stream must outlive the decoder.
  SRes Open(const CSzArEx& db, UInt32 folderIndex, ISeekInStreamPtr stream);
  UInt64 Size() const { return size_; }
  // The folder's output, as IVelByteSource: an empty view after the last byte means every coder
  // ended cleanly.
  SRes Look(const Byte** data, size_t* size) { return top_->Look(data, size); }
  void Skip(size_t count) { top_->Skip(count); }

 private:
  SRes MakeMain(UInt32 coder, UInt32 packIndex, UInt64 outSize, VelSourcePtr* out) const;

  const CSzAr* ar_ = nullptr;
  const Byte* coders_ = nullptr;
  CSzFolder folder_ = {};
  const UInt64* packPositions_ = nullptr;
  const UInt64* unpackSizes_ = nullptr;
  UInt64 dataPos_ = 0;
  ISeekInStreamPtr stream_ = nullptr;
  UInt64 size_ = 0;
  VelSourcePtr top_;
};
