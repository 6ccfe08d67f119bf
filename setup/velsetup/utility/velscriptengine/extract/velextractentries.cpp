// velextractentries.cpp - the extraction loop: entries in archive order, folder by folder.
#include "velextractentries.h"

#include "velentryname.h"

// Every name is checked before the first write, so a hostile archive leaves no trace at all.
static SRes check_names(const CVelArchive& archive, IExtractSink& sink) {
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

// The decoder hands over a whole folder (solid block) at once; the writer already takes a file in
// pieces, so a decoder that streams a folder can feed it directly, and a writer on its own thread
// can queue the steps, without changing this loop's order.
int VelExtractEntries(ISeekInStreamPtr stream, const VelString& dest, IExtractSink& sink) {
  CVelArchive archive;
  SRes res = archive.Open(stream);
  if (res != SZ_OK) return res;
  res = check_names(archive, sink);
  if (res != SZ_OK) return res;

  VelString path = dest;
  path += VelChar('\\');
  const size_t nameStart = path.size();
  for (UInt32 i = 0; i < archive.Count(); ++i) {
    archive.ReadName(i, path, nameStart);
    const ArchiveEntry entry = archive.Entry(i);
    const Byte* data = nullptr;
    size_t size = 0;
    if (!entry.isDir) {
      res = archive.Data(i, &data, &size);
      if (res != SZ_OK) return res;
    }
    if (!sink.Put(path, nameStart, entry, data, size)) return kExtractWriteFailed;
  }
  return SZ_OK;
}
