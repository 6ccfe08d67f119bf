// velextract.cpp - the extraction loop's entries written below a folder on disk.
#include "velextract.h"

#include <new>

#include "debugtrace.h"

namespace {

// Folders and files through the writer; the loop's refusal goes to the trace.
class FolderSink : public IExtractSink {
 public:
  explicit FolderSink(const ExtractCallbacks& callbacks) : writer_(callbacks) {}

  void Refused(const std::wstring& name) override {
    DebugTrace(L"Fun:%s, Description: entry %s leaves the destination, archive refused!\r\n",
               L"ExtractArchiveToFolder", name.c_str());
  }

  bool Put(std::wstring& path, size_t nameStart, const ArchiveEntry& entry, const Byte* data, size_t size) override {
    writer_.MakeParents(path, nameStart);
    if (entry.isDir) {
      writer_.MakeFolder(path);
      return true;
    }
    switch (writer_.BeginFile(path)) {
      case CExtractWriter::Begin::Skip: return true;
      case CExtractWriter::Begin::Fail: return false;
      case CExtractWriter::Begin::Open: break;
    }
    return writer_.Append(data, size) && writer_.FinishFile(entry);
  }

 private:
  CExtractWriter writer_;
};

}  // namespace

int ExtractArchiveToFolder(ISeekInStreamPtr stream, const std::wstring& dest, const ExtractCallbacks& callbacks) {
  try {
    FolderSink sink(callbacks);
    return VelExtractEntries(stream, dest, sink);
  } catch (const std::bad_alloc&) {
    return SZ_ERROR_MEM;
  }
}
