// velarchive.h - a 7z archive opened with the LZMA SDK decoder: entries and their decoded bytes.
// Pure code (no Win32).
#pragma once
#include <7z.h>

#include "velchar.h"

struct VelArchiveEntry {
  bool isDir = false;
  bool hasTime = false;
  UInt32 mtimeLow = 0;  // the FILETIME halves
  UInt32 mtimeHigh = 0;
  bool hasAttrib = false;
  UInt32 attrib = 0;
};

// Owns the archive database; folders are decoded elsewhere (velfolderchunks.h).
class CVelArchive {
 public:
  CVelArchive();
  ~CVelArchive();
  CVelArchive(const CVelArchive&) = delete;
  CVelArchive& operator=(const CVelArchive&) = delete;

  // The stream must outlive the archive. Returns the decoder's code.
  SRes Open(ISeekInStreamPtr stream);
  UInt32 Count() const { return db_.NumFiles; }
  VelArchiveEntry Entry(UInt32 index) const;
  // Replaces out from position at by the stored name ("/" separators). The string keeps its
  // capacity, so a reused buffer only grows for a name longer than every earlier one.
  void ReadName(UInt32 index, VelString& out, size_t at) const;
  // The folder (solid block) holding an entry's bytes, kNoFolder when it has none; their count.
  UInt32 Folder(UInt32 index) const { return db_.FileToFolder[index]; }
  UInt64 Size(UInt32 index) const { return SzArEx_GetFileSize(&db_, index); }
  const CSzArEx& Db() const { return db_; }
  ISeekInStreamPtr Stream() const { return stream_; }

  static constexpr UInt32 kNoFolder = 0xFFFFFFFF;

 private:
  static constexpr size_t kLookBufferSize = 1 << 14;

  CSzArEx db_;
  CLookToRead2 look_ = {};
  ISeekInStreamPtr stream_ = nullptr;
};
