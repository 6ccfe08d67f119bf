// velextract.cpp - the extraction loop's entries written below a folder on disk.
#include "velextract.h"

#include <new>

#include "debugtrace.h"

namespace {

// Folders and files through the writer; the loop's refusal goes to the trace.
class FolderSink : public IExtractSink {
 public:
  FolderSink(const ExtractCallbacks& callbacks, const std::wstring& dest) : writer_(callbacks, dest) {}

  void Refused(const std::wstring& name) override {
    DebugTrace(L"Fun:%s, Description: entry %s leaves the destination, archive refused!\r\n",
               L"ExtractArchiveToFolder", name.c_str());
  }

  void PutFolder(std::wstring& path, size_t nameStart) override {
    writer_.MakeParents(path, nameStart);
    writer_.MakeFolder(path, nameStart);
  }

  Begin BeginFile(std::wstring& path, size_t nameStart) override {
    writer_.MakeParents(path, nameStart);
    switch (writer_.BeginFile(path)) {
      case CExtractWriter::Begin::Open: return Begin::Open;
      case CExtractWriter::Begin::Skip: return Begin::Skip;
      case CExtractWriter::Begin::Fail: break;
    }
    return Begin::Fail;
  }

  bool Append(const Byte* data, size_t size) override { return writer_.Append(data, size); }
  bool FinishFile(const ArchiveEntry& entry) override { return writer_.FinishFile(entry); }
  void AbandonFile() override { writer_.AbandonFile(); }

 private:
  CExtractWriter writer_;
};

}  // namespace

int ExtractArchiveToFolder(ISeekInStreamPtr stream, const std::wstring& dest, const ExtractCallbacks& callbacks) {
  try {
    FolderSink sink(callbacks, dest);
    return VelExtractEntries(stream, dest, sink, true);
  } catch (const std::bad_alloc&) {
    return SZ_ERROR_MEM;
  }
}
