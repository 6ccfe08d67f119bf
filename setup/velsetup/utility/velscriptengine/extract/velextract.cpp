// velextract.cpp - the extraction loop: entries in archive order, folder by folder.
#include "velextract.h"

#include <new>

#include "debugtrace.h"
#include "velarchive.h"
#include "velentryname.h"

// Every name is checked before the first write, so a hostile archive leaves no trace at all.
static SRes check_names(const CVelArchive& archive) {
  std::wstring name;
  for (UInt32 i = 0; i < archive.Count(); ++i) {
    archive.ReadName(i, name, 0);
    if (!VelIsSafeEntryName(name)) {
      DebugTrace(L"Fun:%s, Description: entry %s leaves the destination, archive refused!\r\n",
                 L"ExtractArchiveToFolder", name.c_str());
      return SZ_ERROR_ARCHIVE;
    }
  }
  return SZ_OK;
}

// The decoder hands over a whole folder (solid block) at once; the writer already takes a file in
// pieces, so a decoder that streams a folder can feed Append directly, and a writer on its own
// thread can queue Begin/Append/Finish, without changing this loop's order of steps.
static int extract(ISeekInStreamPtr stream, const std::wstring& dest, const ExtractCallbacks& callbacks) {
  CVelArchive archive;
  SRes res = archive.Open(stream);
  if (res != SZ_OK) return res;
  res = check_names(archive);
  if (res != SZ_OK) return res;

  CExtractWriter writer(callbacks);
  std::wstring path = dest + L'\\';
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
    writer.MakeParents(path, nameStart);
    if (entry.isDir) {
      writer.MakeFolder(path);
      continue;
    }
    switch (writer.BeginFile(path)) {
      case CExtractWriter::Begin::Skip: continue;
      case CExtractWriter::Begin::Fail: return kExtractWriteFailed;
      case CExtractWriter::Begin::Open: break;
    }
    if (!writer.Append(data, size) || !writer.FinishFile(entry)) return kExtractWriteFailed;
  }
  return SZ_OK;
}

int ExtractArchiveToFolder(ISeekInStreamPtr stream, const std::wstring& dest, const ExtractCallbacks& callbacks) {
  try {
    return extract(stream, dest, callbacks);
  } catch (const std::bad_alloc&) {
    return SZ_ERROR_MEM;
  }
}
