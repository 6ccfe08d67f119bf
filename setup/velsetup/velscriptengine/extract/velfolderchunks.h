// velfolderchunks.h - the decoded bytes of an archive's folders in chunks of bounded size, decoded
// on the caller's thread or ahead of it on a thread of their own. Pure code (no Win32).
#pragma once
#include <7z.h>

#include <memory>
#include <vector>

#include "velfolderdecoder.h"

// Bytes of one folder. A chunk that holds a file's last byte also tells whether the file is good:
// when it is not (checksum), or when decoding failed, the chunk ends right there with last and the
// code. The chunk with the folder's last byte has last set, with SZ_OK once every coder ended
// cleanly and the folder's own checksum (if any) matched.
struct VelChunk {
  UInt32 folder = 0;
  const Byte* data = nullptr;
  size_t size = 0;
  bool last = false;
  SRes code = SZ_OK;
};

// Decodes the folders in the order given, each once.
class CVelChunkFiller {
 public:
  CVelChunkFiller(const CSzArEx& db, ISeekInStreamPtr stream, std::vector<UInt32> folders);
  // Fills buffer[0, capacity) as far as the folder goes; false when nothing is left, or after a
  // chunk that carried a failure.
  bool Fill(Byte* buffer, size_t capacity, VelChunk* chunk);

 private:
  SRes OpenNext();
  void StartFile(UInt32 index);
  SRes SettleFiles();
  SRes FinishFolder();
  bool Fail(VelChunk* chunk, SRes code);

  const CSzArEx& db_;
  ISeekInStreamPtr stream_;
  std::vector<UInt32> folders_;
  size_t next_ = 0;
  CVelFolderDecoder decoder_;
  bool open_ = false;
  bool failed_ = false;
  UInt32 folder_ = 0;
  UInt64 folderLeft_ = 0;
  bool folderCrcDefined_ = false;
  UInt32 folderCrc_ = 0;
  UInt32 file_ = 0;     // the file the next bytes belong to
  UInt32 fileEnd_ = 0;  // first file past the folder
  UInt64 fileLeft_ = 0;
  UInt32 fileCrc_ = 0;
};

class IVelChunkSource {
 public:
  virtual ~IVelChunkSource() = default;
  // The next chunk, valid until the next call; nullptr when nothing is left.
  virtual const VelChunk* Next() = 0;
};

// decodingThreads 0: decoded on the caller's thread; 1: a decoding thread fills a few chunks ahead;
// more: that many threads (at most one per folder) decode folders at once. Falls back to fewer
// when no thread can be started. May throw std::bad_alloc.
std::unique_ptr<IVelChunkSource> VelMakeChunkSource(const CSzArEx& db, ISeekInStreamPtr stream,
                                                    std::vector<UInt32> folders, unsigned decodingThreads);
