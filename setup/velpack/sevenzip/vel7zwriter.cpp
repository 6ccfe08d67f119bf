// vel7zwriter.cpp - streams each folder's files through the x86 filter (programs) and the SDK's
// LZMA2 encoder into the sink, then writes the end header and, last, the signature header.
#include "vel7zwriter.h"

#include <Alloc.h>
#include <Bra.h>
#include <Lzma2Enc.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "vel7zheader.h"
#include "vel7zlayout.h"

namespace {

// The signature header's size: zeros are written first and overwritten at offset 0 once the header
// is known.
constexpr size_t kSignatureSize = 32;
constexpr size_t kBufferSize = size_t(1) << 18;

// The concatenated bytes of one folder's files for the encoder, each file's CRC on the way.
class CFolderReader {
 public:
  // read_ starts at the bytes read in earlier folders, so progress and BytesRead count across the
  // whole payload.
  CFolderReader(VelPackLayout& layout, const VelPackFolder& folder, uint64_t readBefore, IVelPackProgress* progress)
      : layout_(layout), folder_(folder), read_(readBefore), progress_(progress), buffer_(kBufferSize) {
    vt_.Read = &CFolderReader::ReadThunk;
  }
  ISeqInStreamPtr Stream() const { return &vt_; }
  const std::string& Error() const { return error_; }
  uint64_t BytesRead() const { return read_; }

 private:
  static SRes ReadThunk(ISeqInStreamPtr p, void* buf, size_t* size) {
    return reinterpret_cast<CFolderReader*>(const_cast<ISeqInStream*>(p))->Read(static_cast<uint8_t*>(buf), size);
  }

  // When the folder is done, Refill yields nothing, and *size = 0 tells the encoder the stream has
  // ended. A failed file read returns SZ_ERROR_READ, and error_ holds the reason.
  SRes Read(uint8_t* out, size_t* size) {
    if (pos_ == ready_ && !Refill()) return SZ_ERROR_READ;
    const size_t n = std::min(*size, ready_ - pos_);
    std::memcpy(out, buffer_.data() + pos_, n);
    pos_ += n;
    *size = n;
    return SZ_OK;
  }

  // Moves the unconverted tail to the front and reads on to a full buffer or the folder's end.
  bool Refill() {
    std::memmove(buffer_.data(), buffer_.data() + ready_, end_ - ready_);
    end_ -= ready_;
    pos_ = ready_ = 0;
    // Loops because ReadFiles gives at most the rest of one file per call.
    while (end_ < buffer_.size() && !done_) {
      size_t got = 0;
      if (!ReadFiles(buffer_.data() + end_, buffer_.size() - end_, &got)) return false;
      end_ += got;
    }
    ready_ = end_;
    if (folder_.x86 && !done_) {
      // pc_ is the offset within the folder's stream. It advances only by converted bytes, so each
      // address the filter sees is its position from the folder's start.
      ready_ = static_cast<size_t>(z7_BranchConvSt_X86_Enc(buffer_.data(), end_, pc_, &x86State_) - buffer_.data());
    } else if (folder_.x86) {
      z7_BranchConvSt_X86_Enc(buffer_.data(), end_, pc_, &x86State_);  // the last bytes stay as they are
    }
    pc_ += static_cast<uint32_t>(ready_);
    return true;
  }

  // Reads up to capacity bytes of the current file, opening it on first use. The file's CRC is
  // written into layout, which is why layout is not const.
  bool ReadFiles(uint8_t* out, size_t capacity, size_t* got) {
    if (next_ == folder_.files.size()) {
      done_ = true;
      return true;
    }
    VelPackHeaderFile& file = layout_.files[folder_.files[next_]];
    const VelPackEntry& entry = *layout_.sources[folder_.files[next_]];
    if (!in_.is_open()) {
      in_.open(entry.source, std::ios::binary);
      if (!in_) return Fail("cannot read payload file: " + entry.name);
      // The expected size is the listed size, not the file's size now.
      left_ = file.size;
      file.crc = 0;
    }
    const size_t want = static_cast<size_t>(std::min<uint64_t>(capacity, left_));
    in_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(want));
    // A short read means the file now holds fewer bytes than listed.
    if (static_cast<size_t>(in_.gcount()) != want) return Fail("payload file shrank while packing: " + entry.name);
    file.crc = VelPackCrc(file.crc, out, want);
    left_ -= want;
    read_ += want;
    *got = want;
    if (left_ == 0) {
      // The listed bytes are all read, so any further byte means the file has grown.
      if (in_.peek() != std::char_traits<char>::eof()) return Fail("payload file grew while packing: " + entry.name);
      in_.close();
      ++next_;
    }
    // The count passed is the running total over all folders, taken after each read.
    if (progress_) progress_->Advance(read_, entry.name);
    return true;
  }

  bool Fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  ISeqInStream vt_;  // first member: the encoder hands it back to ReadThunk
  VelPackLayout& layout_;
  const VelPackFolder& folder_;
  uint64_t read_;
  IVelPackProgress* progress_;
  std::vector<uint8_t> buffer_;
  size_t pos_ = 0, ready_ = 0, end_ = 0;
  bool done_ = false;
  uint32_t pc_ = 0;
  uint32_t x86State_ = Z7_BRANCH_CONV_ST_X86_STATE_INIT_VAL;
  size_t next_ = 0;
  std::ifstream in_;
  uint64_t left_ = 0;
  std::string error_;
};

// Adapts the sink for the encoder and counts the bytes written. After the first failed write,
// every call returns 0, which the encoder takes as a write error.
class CSinkWriter {
 public:
  explicit CSinkWriter(IVelPackSink& sink) : sink_(sink) { vt_.Write = &CSinkWriter::WriteThunk; }
  ISeqOutStreamPtr Stream() const { return &vt_; }
  uint64_t Written() const { return written_; }
  bool Failed() const { return failed_; }

 private:
  static size_t WriteThunk(ISeqOutStreamPtr p, const void* data, size_t size) {
    auto* self = reinterpret_cast<CSinkWriter*>(const_cast<ISeqOutStream*>(p));
    if (self->failed_ || !self->sink_.Write(static_cast<const uint8_t*>(data), size)) {
      self->failed_ = true;
      return 0;
    }
    self->written_ += size;
    return size;
  }

  ISeqOutStream vt_;  // first member
  IVelPackSink& sink_;
  uint64_t written_ = 0;
  bool failed_ = false;
};

struct EncoderDeleter {
  void operator()(CLzma2Enc* p) const { Lzma2Enc_Destroy(p); }
};

// The encoder's settings for a folder. A large folder is cut into LZMA2 blocks of a quarter
// dictionary (at least 1 MiB), so both block threads have work to its end (with whole-dictionary
// blocks its last block ran alone: half the time on the benchmark payload, for 0.7 % of size); a
// small one, quick either way, keeps blocks of a whole dictionary, where every block reset costs
// size. The bytes never depend on how many threads there are.
constexpr uint64_t kSmallFolder = uint64_t(16) << 20;

// The SDK normalizes a copy with one thread to learn the dictionary size this level and reduceSize
// give. For example, a 6 MiB dictionary in a 40 MiB folder gives 1.5 MiB, rounded up to 2 MiB.
CLzma2EncProps folder_props(const VelPackOptions& options, uint64_t unpackSize) {
  CLzma2EncProps props;
  Lzma2EncProps_Init(&props);
  props.lzmaProps.level = std::clamp(options.level, 0, 9);
  props.lzmaProps.reduceSize = unpackSize;
  props.lzmaProps.numThreads = 1;
  CLzmaEncProps normal = props.lzmaProps;
  LzmaEncProps_Normalize(&normal);
  const uint64_t mib = uint64_t(1) << 20;
  const uint64_t block = unpackSize > kSmallFolder ? normal.dictSize / 4 : normal.dictSize;
  props.blockSize = (std::max<uint64_t>(block, mib) + mib - 1) & ~(mib - 1);
  // numTotalThreads equals numBlockThreads_Max, and both are clamped to 1..32.
  props.numBlockThreads_Max = std::clamp(options.threads, 1, 32);
  props.numTotalThreads = props.numBlockThreads_Max;
  return props;
}

std::string encode_folder(const VelPackOptions& options, VelPackLayout& layout, VelPackFolder& folder,
                          uint64_t* readSoFar, CSinkWriter& out, IVelPackProgress* progress) {
  std::unique_ptr<CLzma2Enc, EncoderDeleter> enc(Lzma2Enc_Create(&g_Alloc, &g_BigAlloc));
  if (!enc) return "out of memory for the LZMA2 encoder";
  const CLzma2EncProps props = folder_props(options, folder.unpackSize);
  if (Lzma2Enc_SetProps(enc.get(), &props) != SZ_OK) return "the LZMA2 encoder refused its settings";
  Lzma2Enc_SetDataSize(enc.get(), folder.unpackSize);
  // The one property byte the header's LZMA2 coder needs. It is known before encoding, from the
  // settings alone.
  folder.lzma2Prop = Lzma2Enc_WriteProperties(enc.get());
  CFolderReader in(layout, folder, *readSoFar, progress);
  const uint64_t before = out.Written();
  const SRes res = Lzma2Enc_Encode2(enc.get(), out.Stream(), nullptr, nullptr, in.Stream(), nullptr, 0, nullptr);
  // The reader's message comes first: a failed file read also makes the encoder return an error
  // code, and the reader's message says more.
  if (!in.Error().empty()) return in.Error();
  if (out.Failed()) return "cannot write the archive";
  if (res != SZ_OK) return "the LZMA2 encoder failed (code " + std::to_string(res) + ")";
  // Catches a mismatch between the bytes read and the folder's listed total.
  if (in.BytesRead() - *readSoFar != folder.unpackSize) return "payload size changed while packing";
  // packSize is what this folder added to the sink.
  folder.packSize = out.Written() - before;
  *readSoFar = in.BytesRead();
  return std::string();
}

VelPackResult failure(std::string message) {
  VelPackResult r;
  r.message = std::move(message);
  return r;
}

}  // namespace

VelPackResult VelWritePackArchive(const std::vector<VelPackEntry>& entries, const VelPackOptions& options,
                                  IVelPackSink& sink, IVelPackProgress* progress) {
  VelPackLayout layout;
  std::string message;
  // A blockSize of 0 means the 64 MiB default.
  const uint64_t blockSize = options.blockSize ? options.blockSize : kVelPackDefaultBlockSize;
  if (!VelLayOutPayload(entries, blockSize, &layout, &message)) return failure(message);

  const std::vector<uint8_t> placeholder(kSignatureSize, 0);
  // Reserves the signature header's place. The folders' packed streams follow it directly, which
  // is why the pack position is 0.
  if (!sink.Write(placeholder.data(), placeholder.size())) return failure("cannot write the archive");
  CSinkWriter out(sink);
  uint64_t read = 0;
  for (VelPackFolder& folder : layout.folders) {
    message = encode_folder(options, layout, folder, &read, out, progress);
    if (!message.empty()) return failure(message);
  }
  const std::vector<uint8_t> header = VelBuild7zHeader(layout.files, layout.folders);
  // out.Written() is exactly the distance from the end of the signature header to the end header.
  std::vector<uint8_t> signature = VelBuild7zSignature(out.Written(), header);
  // The swap comes after both CRCs are computed, so in the stored form only the first two bytes
  // differ.
  if (options.storedForm) std::swap(signature[0], signature[1]);
  // The header goes after the last folder. The signature then replaces the placeholder, so the
  // sink must be able to overwrite its first 32 bytes.
  if (!sink.Write(header.data(), header.size()) || !sink.WriteAt(0, signature.data(), signature.size()))
    return failure("cannot write the archive");

  VelPackResult r;
  r.ok = true;
  // archiveSize is the signature header, plus all packed streams, plus the end header.
  r.archiveSize = kSignatureSize + out.Written() + header.size();
  r.payloadSize = read;
  return r;
}

bool CVelPackMemorySink::Write(const uint8_t* data, size_t size) {
  bytes.insert(bytes.end(), data, data + size);
  return true;
}

// Only bytes already written can be overwritten. Comparing size with the room left avoids overflow
// in offset + size.
bool CVelPackMemorySink::WriteAt(uint64_t offset, const uint8_t* data, size_t size) {
  if (offset > bytes.size() || size > bytes.size() - offset) return false;
  std::memcpy(bytes.data() + offset, data, size);
  return true;
}

CVelPackFileSink::CVelPackFileSink(const std::filesystem::path& path)
    : out_(path, std::ios::binary | std::ios::trunc) {}

bool CVelPackFileSink::Write(const uint8_t* data, size_t size) {
  out_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out_);
}

bool CVelPackFileSink::WriteAt(uint64_t offset, const uint8_t* data, size_t size) {
  // The end position is saved and restored after the overwrite, so later Write calls still append.
  const auto end = out_.tellp();
  out_.seekp(static_cast<std::streamoff>(offset));
  out_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out_.seekp(end);
  return static_cast<bool>(out_);
}

bool CVelPackFileSink::Close() {
  out_.flush();
  const bool good = static_cast<bool>(out_);
  out_.close();
  // Catches a failure both from the flush and from the close itself.
  return good && !out_.fail();
}
