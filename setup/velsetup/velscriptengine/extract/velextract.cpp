// velextract.cpp - the extraction loop's entries written below a folder on disk.
#include "velextract.h"

#include <new>

#include "debugtrace.h"

namespace {

// Folders and files through the writer; the loop's refusal goes to the trace.
class FolderSink : public IVelExtractSink {
 public:
  FolderSink(const VelExtractCallbacks& callbacks, const std::wstring& dest) : writer_(callbacks, dest) {}

  // Called by the loop before anything is written, with the first unsafe name it finds.
  void Refused(const std::wstring& name) override {
    DebugTrace(L"Fun:%s, Description: entry %s leaves the destination, archive refused!\r\n",
               L"VelExtractArchiveToFolder", name.c_str());
  }

  // Parent folders are made before the entry's own folder.
  void PutFolder(std::wstring& path, size_t nameStart) override {
    writer_.MakeParents(path, nameStart);
    writer_.MakeFolder(path, nameStart);
  }

  // Any writer result other than Open or Skip becomes Fail, which the loop reports as
  // kVelExtractWriteFailed.
  Begin BeginFile(std::wstring& path, size_t nameStart) override {
    writer_.MakeParents(path, nameStart);
    switch (writer_.BeginFile(path)) {
      case CVelExtractWriter::Begin::Open: return Begin::Open;
      case CVelExtractWriter::Begin::Skip: return Begin::Skip;
      case CVelExtractWriter::Begin::Fail: break;
    }
    return Begin::Fail;
  }

  bool Append(const Byte* data, size_t size) override { return writer_.Append(data, size); }
  bool FinishFile(const VelArchiveEntry& entry) override { return writer_.FinishFile(entry); }
  void AbandonFile() override { writer_.AbandonFile(); }

 private:
  CVelExtractWriter writer_;
};

}  // namespace

// The sink and its writer live only for this call. A bad_alloc from them or from the loop becomes
// SZ_ERROR_MEM (2), the same code the decoder gives for its own failed allocations.
int VelExtractArchiveToFolder(ISeekInStreamPtr stream, const std::wstring& dest,
                              const VelExtractCallbacks& callbacks) {
  try {
    FolderSink sink(callbacks, dest);
    // true asks for pipelined decoding, which the loop turns into VelDecodingThreads decoder
    // threads.
    return VelExtractEntries(stream, dest, sink, true);
  } catch (const std::bad_alloc&) {
    return SZ_ERROR_MEM;
  }
}
