// velextractentries.h - the extraction loop over a 7z archive: every name checked first, then each
// entry in archive order with its decoded bytes, handed to a sink. Pure code (no Win32).
#pragma once
#include <7zTypes.h>

#include <cstddef>

#include "velarchive.h"
#include "velchar.h"

// Result for a file that cannot be created, written or closed (the decoder's SZ_ERROR_FAIL).
constexpr int kExtractWriteFailed = 11;

// Where the entries go: the folder writer on Windows, memory in the fuzz build.
class IExtractSink {
 public:
  virtual ~IExtractSink() = default;
  // An entry whose name would leave the destination; the archive is refused after it.
  virtual void Refused(const VelString& name) = 0;
  // One entry at path: the destination, "\" and the stored name from nameStart on (the sink may
  // change the separators in place). A file's bytes are data[0, size); a folder has none. False
  // stops the extraction with kExtractWriteFailed.
  virtual bool Put(VelString& path, size_t nameStart, const ArchiveEntry& entry, const Byte* data, size_t size) = 0;
};

// 0 when every entry was handled; otherwise the decoder's code (16 for a refused name, before any
// Put) or kExtractWriteFailed. May throw std::bad_alloc.
int VelExtractEntries(ISeekInStreamPtr stream, const VelString& dest, IExtractSink& sink);
