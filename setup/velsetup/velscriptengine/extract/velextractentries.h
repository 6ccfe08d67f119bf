// velextractentries.h - the extraction loop over a 7z archive: every name checked first, then each
// entry in archive order, a file's bytes handed to a sink as they are decoded. Pure code (no Win32).
#pragma once
#include <7zTypes.h>

#include <cstddef>

#include "velarchive.h"
#include "velchar.h"

// Result for a file that cannot be created, written or closed (the decoder's SZ_ERROR_FAIL).
constexpr int kVelExtractWriteFailed = 11;

// Where the entries go: the folder writer on Windows, memory in the fuzz build. Paths are the
// destination, "\" and the stored name from nameStart on (the sink may change the separators in
// place); a file's path stays unchanged from BeginFile to its end.
class IVelExtractSink {
 public:
  virtual ~IVelExtractSink() = default;
  // An entry whose name would leave the destination; the archive is refused after it.
  virtual void Refused(const VelString& name) = 0;
  virtual void PutFolder(VelString& path, size_t nameStart) = 0;

  enum class Begin { Open, Skip, Fail };
  // Open: the bytes follow through Append (any number of pieces), then FinishFile or, when they
  // turn out bad, AbandonFile. Skip: the entry is left out. Fail: the extraction stops.
  virtual Begin BeginFile(VelString& path, size_t nameStart) = 0;
  virtual bool Append(const Byte* data, size_t size) = 0;
  // Time, attributes and the per-file report; false stops with kVelExtractWriteFailed.
  virtual bool FinishFile(const VelArchiveEntry& entry) = 0;
  // The file's bytes failed their check, could not all be decoded or written, or the file could not
  // be finished: what was written goes.
  virtual void AbandonFile() = 0;
};

// 0 when every entry was handled; otherwise the decoder's code (16 for a refused name, before any
// entry) or kVelExtractWriteFailed. A file whose bytes fail is abandoned and stops the loop; files
// before it stay. pipelined: the folders are decoded on threads of their own while the sink
// writes (the sink is only ever called on the caller's thread). May throw std::bad_alloc.
int VelExtractEntries(ISeekInStreamPtr stream, const VelString& dest, IVelExtractSink& sink, bool pipelined);
// The same with the decoding threads chosen (VelMakeChunkSource): pipelined is VelDecodingThreads()
// decoding threads, each decoding folders of its own while the files are still written in order.
int VelExtractEntriesOn(ISeekInStreamPtr stream, const VelString& dest, IVelExtractSink& sink,
                        unsigned decodingThreads);
