// velparallelchunks.h - the decoded bytes of several folders from several decoding threads at once,
// handed over in archive order in bounded chunks. Pure code (no Win32).
#pragma once
#include <7z.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "velfolderchunks.h"

// Folder i of the list goes to thread i mod N, so each thread decodes its folders in list order and
// the caller takes them in turn. Each thread has at most kQueueChunks chunks out (being filled,
// queued, or with the caller) and waits when they are all out: no folder is ever held whole.
// A failure stops every thread that works on a later folder; the caller gets it where the
// sequential source would, and nothing after it. Threads read the shared archive stream one at a
// time, each at its own position.
class CVelParallelChunks : public IVelChunkSource {
 public:
  static constexpr size_t kQueueChunks = 16;

  // threads is at least 1 and at most the number of folders. Throws std::system_error when a
  // thread cannot be started (none is left running then), std::bad_alloc.
  CVelParallelChunks(const CSzArEx& db, ISeekInStreamPtr stream, const std::vector<UInt32>& folders, unsigned threads);
  ~CVelParallelChunks() override;
  CVelParallelChunks(const CVelParallelChunks&) = delete;
  CVelParallelChunks& operator=(const CVelParallelChunks&) = delete;

  const VelChunk* Next() override;
  // Ends every decoding thread at its next chunk and waits for it; Next gives nothing after.
  void Stop();

  // Chunks out at once, at most; the most that were; chunks decoded in all.
  size_t Bound() const { return workers_.size() * kQueueChunks; }
  size_t PeakHeld() const;
  size_t Decoded() const;
  // Decoding threads of this class running in the process.
  static unsigned Running();

 private:
  struct Worker;
  void Produce(Worker& worker);
  Byte* TakeBuffer(Worker& worker, std::unique_lock<std::mutex>& lock, bool* stop);

  const CSzArEx& db_;
  ISeekInStreamPtr stream_;
  std::mutex streamMutex_;  // one read of the shared stream at a time
  std::vector<std::unique_ptr<Worker>> workers_;
  size_t folderCount_;
  mutable std::mutex mutex_;  // guards the queues and counters
  std::condition_variable changed_;
  bool stop_ = false;
  size_t failedAt_;        // list index of the first folder known to fail
  size_t current_ = 0;     // list index of the folder the caller reads
  bool finished_ = false;  // the caller has had everything
  Worker* taken_ = nullptr;
  Byte* takenBuffer_ = nullptr;
  VelChunk chunk_;
  size_t held_ = 0;
  size_t peakHeld_ = 0;
  size_t decoded_ = 0;
};

// Decoding threads for an extraction: the processors, at least 1, at most 4.
unsigned VelDecodingThreads();
