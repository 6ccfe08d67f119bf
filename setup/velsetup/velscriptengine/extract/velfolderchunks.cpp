// velfolderchunks.cpp - folder output cut into chunks with per-file checksums, and the decoding
// thread that fills them ahead of the writer.
#include "velfolderchunks.h"

#include <7zCrc.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "velparallelchunks.h"

namespace {

// A chunk ends with its folder, so with a block per file (a non-solid archive) each small file
// takes a chunk of its own: many small chunks let the decoder run that many files ahead.
constexpr size_t kChunkSize = 1 << 18;
// Chunks in flight between the decoding thread and the writer (8 MiB): enough to carry the writer
// over a run of small files while the decoder goes on, small next to a dictionary.
constexpr size_t kPipelineChunks = 32;

}  // namespace

CVelChunkFiller::CVelChunkFiller(const CSzArEx& db, ISeekInStreamPtr stream, std::vector<UInt32> folders)
    : db_(db), stream_(stream), folders_(std::move(folders)) {}

void CVelChunkFiller::StartFile(UInt32 index) {
  file_ = index;
  fileLeft_ = index < fileEnd_ ? SzArEx_GetFileSize(&db_, index) : 0;
  fileCrc_ = CRC_INIT_VAL;
}

// Checks the files whose bytes are all out (empty ones too) and moves on to the next that has some.
SRes CVelChunkFiller::SettleFiles() {
  while (file_ < fileEnd_ && fileLeft_ == 0) {
    if (!SzArEx_IsDir(&db_, file_) && SzBitWithVals_Check(&db_.CRCs, file_) &&
        CRC_GET_DIGEST(fileCrc_) != db_.CRCs.Vals[file_])
      return SZ_ERROR_CRC;
    StartFile(file_ + 1);
  }
  return SZ_OK;
}

SRes CVelChunkFiller::OpenNext() {
  folder_ = folders_[next_++];
  const SRes res = decoder_.Open(db_, folder_, stream_);
  if (res != SZ_OK) return res;
  open_ = true;
  folderLeft_ = decoder_.Size();
  fileEnd_ = db_.FolderToFile[folder_ + 1];
  const UInt32 first = db_.FolderToFile[folder_];
  StartFile(first);
  // A folder of one file carries the file's checksum; checking it once is enough.
  folderCrcDefined_ = SzBitWithVals_Check(&db_.db.FolderCRCs, folder_) &&
                      !(fileEnd_ == first + 1 && SzBitWithVals_Check(&db_.CRCs, first) &&
                        db_.CRCs.Vals[first] == db_.db.FolderCRCs.Vals[folder_]);
  folderCrc_ = CRC_INIT_VAL;
  return SettleFiles();
}

// All of the folder's bytes are out: its coders must have ended cleanly.
SRes CVelChunkFiller::FinishFolder() {
  SRes res = SettleFiles();
  if (res != SZ_OK) return res;
  const Byte* data = nullptr;
  size_t size = 0;
  res = decoder_.Look(&data, &size);
  if (res != SZ_OK) return res;
  if (size != 0) return SZ_ERROR_DATA;
  if (folderCrcDefined_ && CRC_GET_DIGEST(folderCrc_) != db_.db.FolderCRCs.Vals[folder_]) return SZ_ERROR_CRC;
  open_ = false;
  return SZ_OK;
}

bool CVelChunkFiller::Fail(VelChunk* chunk, SRes code) {
  chunk->last = true;
  chunk->code = code;
  failed_ = true;
  open_ = false;
  return true;
}

bool CVelChunkFiller::Fill(Byte* buffer, size_t capacity, VelChunk* chunk) {
  *chunk = VelChunk();
  chunk->data = buffer;
  if (failed_ || (!open_ && next_ == folders_.size())) return false;
  SRes res = SZ_OK;
  if (!open_) {
    res = OpenNext();
    chunk->folder = folder_;
    if (res != SZ_OK) return Fail(chunk, res);
  }
  chunk->folder = folder_;
  while (chunk->size < capacity && folderLeft_ > 0) {
    const Byte* data = nullptr;
    size_t size = 0;
    res = decoder_.Look(&data, &size);
    if (res != SZ_OK) return Fail(chunk, res);
    if (size == 0) return Fail(chunk, SZ_ERROR_DATA);
    // Never past the current file: its checksum is settled where it ends.
    UInt64 limit = capacity - chunk->size;
    if (folderLeft_ < limit) limit = folderLeft_;
    if (file_ < fileEnd_ && fileLeft_ < limit) limit = fileLeft_;
    if (size > limit) size = static_cast<size_t>(limit);
    Byte* copy = buffer + chunk->size;
    std::memcpy(copy, data, size);
    decoder_.Skip(size);
    chunk->size += size;
    folderLeft_ -= size;
    if (folderCrcDefined_) folderCrc_ = CrcUpdate(folderCrc_, copy, size);
    if (file_ < fileEnd_) {
      fileCrc_ = CrcUpdate(fileCrc_, copy, size);
      fileLeft_ -= size;
      res = SettleFiles();
      if (res != SZ_OK) return Fail(chunk, res);
    }
  }
  if (folderLeft_ == 0) {
    res = FinishFolder();
    if (res != SZ_OK) return Fail(chunk, res);
    chunk->last = true;
  }
  return true;
}

namespace {

// Decodes on demand on the caller's thread.
class DirectSource : public IVelChunkSource {
 public:
  DirectSource(const CSzArEx& db, ISeekInStreamPtr stream, std::vector<UInt32> folders)
      : filler_(db, stream, std::move(folders)), buffer_(new Byte[kChunkSize]) {}
  const VelChunk* Next() override { return filler_.Fill(buffer_.get(), kChunkSize, &chunk_) ? &chunk_ : nullptr; }

 private:
  CVelChunkFiller filler_;
  std::unique_ptr<Byte[]> buffer_;
  VelChunk chunk_;
};

// A decoding thread fills free chunks and queues them; the caller takes them in order and gives
// each back when it asks for the next. Stopping early (the writer failed) ends the thread at its
// next chunk.
class PipelineSource : public IVelChunkSource {
 public:
  PipelineSource(const CSzArEx& db, ISeekInStreamPtr stream, std::vector<UInt32> folders)
      : filler_(db, stream, std::move(folders)) {
    for (size_t i = 0; i < kPipelineChunks; ++i) {
      storage_.emplace_back(new Byte[kChunkSize]);
      free_.push_back(storage_.back().get());
    }
    thread_ = std::thread([this] { Produce(); });
  }

  ~PipelineSource() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  const VelChunk* Next() override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (taken_) {
      free_.push_back(const_cast<Byte*>(current_.data));  // the buffer the chunk was filled in
      taken_ = false;
      changed_.notify_all();
    }
    changed_.wait(lock, [this] { return !filled_.empty() || done_; });
    if (filled_.empty()) return nullptr;
    current_ = filled_.front();
    filled_.pop_front();
    taken_ = true;
    changed_.notify_all();
    return &current_;
  }

 private:
  void Produce() {
    for (;;) {
      Byte* buffer = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !free_.empty() || stop_; });
        if (stop_) break;
        buffer = free_.back();
        free_.pop_back();
      }
      VelChunk chunk;
      bool more = false;
      try {
        more = filler_.Fill(buffer, kChunkSize, &chunk);
      } catch (const std::bad_alloc&) {
        chunk = VelChunk();
        chunk.data = buffer;
        chunk.last = true;
        chunk.code = SZ_ERROR_MEM;
        more = true;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      if (!more) {
        free_.push_back(buffer);
        break;
      }
      filled_.push_back(chunk);
      changed_.notify_all();
      if (chunk.last && chunk.code != SZ_OK) break;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    changed_.notify_all();
  }

  CVelChunkFiller filler_;
  std::vector<std::unique_ptr<Byte[]>> storage_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Byte*> free_;
  std::deque<VelChunk> filled_;
  VelChunk current_;
  bool taken_ = false;
  bool stop_ = false;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<IVelChunkSource> VelMakeChunkSource(const CSzArEx& db, ISeekInStreamPtr stream,
                                                    std::vector<UInt32> folders, unsigned decodingThreads) {
  if (decodingThreads > 1 && folders.size() > 1) {
    try {
      return std::unique_ptr<IVelChunkSource>(new CVelParallelChunks(db, stream, folders, decodingThreads));
    } catch (const std::system_error&) {
      // Not every thread: one decoding thread, or none.
    }
  }
  if (decodingThreads > 0 && !folders.empty()) {
    try {
      return std::unique_ptr<IVelChunkSource>(new PipelineSource(db, stream, folders));
    } catch (const std::system_error&) {
      // No thread: decode between the writes instead.
    }
  }
  return std::unique_ptr<IVelChunkSource>(new DirectSource(db, stream, std::move(folders)));
}
