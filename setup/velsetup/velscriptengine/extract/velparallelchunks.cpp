// velparallelchunks.cpp - decoding threads, each over its share of the folders, and the caller
// taking their chunks in archive order.
#include "velparallelchunks.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <new>
#include <thread>

namespace {

constexpr size_t kChunkSize = 1 << 18;  // as the sequential source's
constexpr unsigned kMaxDecodingThreads = 4;

std::atomic<unsigned> g_running{0};

// One thread's view of the shared archive stream: a position of its own, and every read made at
// it under the lock, so the seek and the read before another thread's seek stay together.
class CStreamView {
 public:
  CStreamView(ISeekInStreamPtr base, std::mutex& lock) : base_(base), lock_(lock) {
    vt_.Read = Read;
    vt_.Seek = Seek;
  }
  ISeekInStreamPtr Stream() const { return &vt_; }

 private:
  static CStreamView* From(ISeekInStreamPtr p) { return reinterpret_cast<CStreamView*>(const_cast<ISeekInStream*>(p)); }

  static SRes Read(ISeekInStreamPtr p, void* buf, size_t* size) {
    CStreamView* self = From(p);
    std::lock_guard<std::mutex> guard(self->lock_);
    Int64 at = self->pos_;
    SRes res = ISeekInStream_Seek(self->base_, &at, SZ_SEEK_SET);
    if (res != SZ_OK) return res;
    self->pos_ = at;
    res = ISeekInStream_Read(self->base_, buf, size);
    if (res == SZ_OK) self->pos_ += static_cast<Int64>(*size);
    return res;
  }

  // The base stream answers, from this view's position, so its clamping stays what callers see.
  static SRes Seek(ISeekInStreamPtr p, Int64* pos, ESzSeek origin) {
    CStreamView* self = From(p);
    std::lock_guard<std::mutex> guard(self->lock_);
    Int64 at = self->pos_;
    SRes res = ISeekInStream_Seek(self->base_, &at, SZ_SEEK_SET);
    if (res != SZ_OK) return res;
    res = ISeekInStream_Seek(self->base_, pos, origin);
    if (res == SZ_OK) self->pos_ = *pos;
    return res;
  }

  ISeekInStream vt_;  // first member: the decoder hands it back to Read and Seek
  ISeekInStreamPtr base_;
  std::mutex& lock_;
  Int64 pos_ = 0;
};

}  // namespace

struct CVelParallelChunks::Worker {
  Worker(const CSzArEx& db, ISeekInStreamPtr stream, std::mutex& streamLock, std::vector<UInt32> folders,
         size_t first)
      : view(stream, streamLock), filler(db, view.Stream(), std::move(folders)), position(first) {}

  CStreamView view;
  CVelChunkFiller filler;
  std::vector<std::unique_ptr<Byte[]>> storage;
  std::vector<Byte*> free;
  std::deque<VelChunk> filled;
  size_t position;  // list index of the folder being decoded
  bool done = false;
  std::thread thread;
};

CVelParallelChunks::CVelParallelChunks(const CSzArEx& db, ISeekInStreamPtr stream, const std::vector<UInt32>& folders,
                                       unsigned threads)
    : db_(db), stream_(stream), folderCount_(folders.size()), failedAt_(folders.size()) {
  const size_t count = std::max<size_t>(1, std::min<size_t>(threads, folders.size()));
  if (folders.empty()) finished_ = true;
  for (size_t k = 0; k < count && k < folders.size(); ++k) {
    std::vector<UInt32> share;
    for (size_t i = k; i < folders.size(); i += count) share.push_back(folders[i]);
    workers_.emplace_back(new Worker(db_, stream_, streamMutex_, std::move(share), k));
  }
  try {
    for (auto& worker : workers_) {
      Worker* w = worker.get();
      w->thread = std::thread([this, w] { Produce(*w); });
    }
  } catch (...) {
    Stop();
    throw;
  }
}

CVelParallelChunks::~CVelParallelChunks() { Stop(); }

void CVelParallelChunks::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    finished_ = true;
  }
  changed_.notify_all();
  for (auto& worker : workers_)
    if (worker->thread.joinable()) worker->thread.join();
}

size_t CVelParallelChunks::PeakHeld() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return peakHeld_;
}

size_t CVelParallelChunks::Decoded() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return decoded_;
}

unsigned CVelParallelChunks::Running() { return g_running.load(); }

// A free buffer of the worker's, a new one while it has fewer than its share, or a wait for the
// caller to give one back. nullptr with *stop when the thread is to end.
Byte* CVelParallelChunks::TakeBuffer(Worker& w, std::unique_lock<std::mutex>& lock, bool* stop) {
  for (;;) {
    *stop = stop_ || w.position > failedAt_;
    if (*stop) return nullptr;
    Byte* buffer = nullptr;
    if (!w.free.empty()) {
      buffer = w.free.back();
      w.free.pop_back();
    } else if (w.storage.size() < kQueueChunks) {
      lock.unlock();
      std::unique_ptr<Byte[]> fresh(new (std::nothrow) Byte[kChunkSize]);
      lock.lock();
      if (!fresh && w.storage.empty()) return nullptr;  // not even one: the memory error goes out
      if (fresh) {
        buffer = fresh.get();
        w.storage.push_back(std::move(fresh));
      }
    }
    if (buffer) {
      peakHeld_ = std::max(peakHeld_, ++held_);
      return buffer;
    }
    changed_.wait(lock);
  }
}

void CVelParallelChunks::Produce(Worker& w) {
  ++g_running;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    bool stop = false;
    Byte* buffer = TakeBuffer(w, lock, &stop);
    if (stop) break;
    VelChunk chunk;
    bool more = true;
    if (!buffer) {
      chunk.last = true;
      chunk.code = SZ_ERROR_MEM;
    } else {
      lock.unlock();
      try {
        more = w.filler.Fill(buffer, kChunkSize, &chunk);
      } catch (const std::bad_alloc&) {
        chunk = VelChunk();
        chunk.data = buffer;
        chunk.last = true;
        chunk.code = SZ_ERROR_MEM;
      }
      lock.lock();
    }
    if (!more) {
      w.free.push_back(buffer);
      --held_;
      break;
    }
    if (!buffer) ++held_;  // the memory error's chunk is out like any other
    w.filled.push_back(chunk);
    ++decoded_;
    const bool failed = chunk.last && chunk.code != SZ_OK;
    if (failed) failedAt_ = std::min(failedAt_, w.position);
    if (chunk.last) w.position += workers_.size();
    changed_.notify_all();
    if (failed) break;
  }
  w.done = true;
  changed_.notify_all();
  lock.unlock();
  --g_running;
}

const VelChunk* CVelParallelChunks::Next() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (taken_) {
    if (takenBuffer_) taken_->free.push_back(takenBuffer_);
    --held_;
    taken_ = nullptr;
    takenBuffer_ = nullptr;
    changed_.notify_all();
  }
  if (finished_) return nullptr;
  Worker& w = *workers_[current_ % workers_.size()];
  changed_.wait(lock, [&] { return !w.filled.empty() || w.done || stop_; });
  if (w.filled.empty()) {
    finished_ = true;
    return nullptr;
  }
  chunk_ = w.filled.front();
  w.filled.pop_front();
  taken_ = &w;
  takenBuffer_ = const_cast<Byte*>(chunk_.data);
  if (chunk_.last) {
    if (chunk_.code != SZ_OK || ++current_ == folderCount_) finished_ = true;
  }
  return &chunk_;
}

unsigned VelDecodingThreads() {
  const unsigned cpus = std::thread::hardware_concurrency();
  return std::max(1u, std::min(cpus, kMaxDecodingThreads));
}
