// velextractentries.cpp - the extraction loop: entries in archive order, bytes as they are decoded.
#include "velextractentries.h"

#include <vector>

#include "velentryname.h"
#include "velfolderchunks.h"
#include "velparallelchunks.h"

namespace {

// Every name is checked before the first write, so a hostile archive leaves no trace at all.
SRes check_names(const CVelArchive& archive, IVelExtractSink& sink) {
  VelString name;
  for (UInt32 i = 0; i < archive.Count(); ++i) {
    archive.ReadName(i, name, 0);
    if (!VelIsSafeEntryName(name)) {
      sink.Refused(name);
      return SZ_ERROR_ARCHIVE;
    }
  }
  return SZ_OK;
}

// The folders the files need, in the order the files come (each folder's files are consecutive).
std::vector<UInt32> needed_folders(const CVelArchive& archive) {
  std::vector<UInt32> folders;
  for (UInt32 i = 0; i < archive.Count(); ++i) {
    const UInt32 folder = archive.Folder(i);
    if (folder != CVelArchive::kNoFolder && !archive.Entry(i).isDir && (folders.empty() || folders.back() != folder))
      folders.push_back(folder);
  }
  return folders;
}

// Walks the chunks for the loop: a folder is entered when its first file comes, and a file's
// bytes are taken across as many chunks as they span.
class ChunkReader {
 public:
  explicit ChunkReader(IVelChunkSource& source) : source_(source) {}

  // Before anything of the folder is created: a folder that cannot be decoded fails here.
  SRes Enter(UInt32 folder) {
    if (chunk_ && folder == chunk_->folder) return SZ_OK;
    while (chunk_ && !chunk_->last) {
      const SRes res = NextOf(chunk_->folder);
      if (res != SZ_OK) return res;
    }
    if (chunk_ && chunk_->code != SZ_OK) return chunk_->code;
    const SRes res = NextOf(folder);
    if (res != SZ_OK) return res;
    return chunk_->size == 0 && chunk_->last ? chunk_->code : SZ_OK;
  }

  // Hands size bytes to sink (none when sink is null, for a skipped entry). SZ_OK when they were
  // all decoded and checked; kVelExtractWriteFailed when the sink refused them.
  int Take(UInt64 size, IVelExtractSink* sink) {
    const UInt32 folder = chunk_->folder;
    while (size > 0) {
      if (pos_ == chunk_->size) {
        if (chunk_->last) return chunk_->code != SZ_OK ? chunk_->code : SZ_ERROR_DATA;
        const SRes res = NextOf(folder);
        if (res != SZ_OK) return res;
        continue;
      }
      size_t count = chunk_->size - pos_;
      if (size < count) count = static_cast<size_t>(size);
      if (sink && !sink->Append(chunk_->data + pos_, count)) return kVelExtractWriteFailed;
      pos_ += count;
      size -= count;
    }
    // A failure right behind the file's last byte is the file's own (its checksum).
    return pos_ == chunk_->size && chunk_->last ? chunk_->code : SZ_OK;
  }

 private:
  SRes NextOf(UInt32 folder) {
    chunk_ = source_.Next();
    pos_ = 0;
    return chunk_ && chunk_->folder == folder ? SZ_OK : SZ_ERROR_FAIL;
  }

  IVelChunkSource& source_;
  const VelChunk* chunk_ = nullptr;
  size_t pos_ = 0;
};

int put_file(CVelArchive& archive, UInt32 index, ChunkReader& reader, VelString& path, size_t nameStart,
             IVelExtractSink& sink) {
  const UInt32 folder = archive.Folder(index);
  if (folder != CVelArchive::kNoFolder) {
    const SRes res = reader.Enter(folder);
    if (res != SZ_OK) return res;
  }
  const IVelExtractSink::Begin begin = sink.BeginFile(path, nameStart);
  if (begin == IVelExtractSink::Begin::Fail) return kVelExtractWriteFailed;
  const bool open = begin == IVelExtractSink::Begin::Open;
  if (folder != CVelArchive::kNoFolder) {
    const int res = reader.Take(archive.Size(index), open ? &sink : nullptr);
    if (res != SZ_OK) {
      // Bad bytes or a failed write (a full disk): the partial file goes, nothing stays unrecorded.
      if (open) sink.AbandonFile();
      return res;
    }
  }
  if (!open || sink.FinishFile(archive.Entry(index))) return SZ_OK;
  sink.AbandonFile();
  return kVelExtractWriteFailed;
}

}  // namespace

int VelExtractEntries(ISeekInStreamPtr stream, const VelString& dest, IVelExtractSink& sink, bool pipelined) {
  return VelExtractEntriesOn(stream, dest, sink, pipelined ? VelDecodingThreads() : 0);
}

int VelExtractEntriesOn(ISeekInStreamPtr stream, const VelString& dest, IVelExtractSink& sink,
                        unsigned decodingThreads) {
  CVelArchive archive;
  SRes res = archive.Open(stream);
  if (res != SZ_OK) return res;
  res = check_names(archive, sink);
  if (res != SZ_OK) return res;

  std::unique_ptr<IVelChunkSource> source =
      VelMakeChunkSource(archive.Db(), archive.Stream(), needed_folders(archive), decodingThreads);
  ChunkReader reader(*source);
  VelString path = dest;
  path += VelChar('\\');
  const size_t nameStart = path.size();
  for (UInt32 i = 0; i < archive.Count(); ++i) {
    archive.ReadName(i, path, nameStart);
    if (archive.Entry(i).isDir) {
      sink.PutFolder(path, nameStart);
      continue;
    }
    const int code = put_file(archive, i, reader, path, nameStart, sink);
    if (code != SZ_OK) return code;
  }
  return SZ_OK;
}
