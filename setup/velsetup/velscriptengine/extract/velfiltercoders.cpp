// velfiltercoders.cpp - the branch and delta filters and BCJ2, converting another coder's output a
// buffer at a time.
#include <Bcj2.h>
#include <Bra.h>
#include <Delta.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "velfoldercoders.h"

namespace {

// A view of no bytes that is still a valid pointer (the converters do pointer arithmetic on it).
const Byte kEmpty[4] = {};

// Buffer aligned for the converters with the widest alignment (IA-64: 16 bytes).
class AlignedBuffer {
 public:
  bool Allocate(size_t size) {
    raw_.reset(new (std::nothrow) Byte[size + kAlign]);
    if (!raw_) return false;
    const size_t misalign = reinterpret_cast<std::uintptr_t>(raw_.get()) % kAlign;
    data_ = raw_.get() + (misalign ? kAlign - misalign : 0);
    size_ = size;
    return true;
  }
  Byte* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  static constexpr size_t kAlign = 16;
  std::unique_ptr<Byte[]> raw_;
  Byte* data_ = nullptr;
  size_t size_ = 0;
};

// Moves the unconsumed bytes [from, end) to the front, then reads from input until the buffer is
// full or the input ended. Returns the new fill level.
SRes refill(IVelByteSource& input, Byte* buffer, size_t capacity, size_t from, size_t end, size_t* filled,
            bool* inputEnded) {
  const size_t tail = end - from;
  if (tail && from) std::memmove(buffer, buffer + from, tail);
  size_t fill = tail;
  *inputEnded = false;
  while (fill < capacity) {
    const Byte* data = nullptr;
    size_t size = 0;
    const SRes res = input.Look(&data, &size);
    if (res != SZ_OK) return res;
    if (size == 0) {
      *inputEnded = true;
      break;
    }
    if (size > capacity - fill) size = capacity - fill;
    std::memcpy(buffer + fill, data, size);
    input.Skip(size);
    fill += size;
  }
  *filled = fill;
  return SZ_OK;
}

enum class FilterKind { Delta, X86, Branch };

// Converts in place; a converter that needs bytes past the buffer's end (an instruction cut in two)
// leaves them for the next round, and at the input's end they pass as they are.
class FilterCoder : public IVelByteSource {
 public:
  FilterCoder(VelSourcePtr input, FilterKind kind) : input_(std::move(input)), kind_(kind) {}

  SRes Init(z7_Func_BranchConv branch, UInt32 pc, unsigned delta) {
    branch_ = branch;
    pc_ = pc;
    delta_ = delta;
    Delta_Init(deltaState_);
    return buffer_.Allocate(kBufferSize) ? SZ_OK : SZ_ERROR_MEM;
  }

  SRes Look(const Byte** data, size_t* size) override {
    if (start_ == converted_ && !ended_) {
      const SRes res = ConvertMore();
      if (res != SZ_OK) return res;
    }
    *data = buffer_.data() + start_;
    *size = converted_ - start_;
    return SZ_OK;
  }
  void Skip(size_t count) override { start_ += count; }

 private:
  static constexpr size_t kBufferSize = 1 << 18;

  SRes ConvertMore() {
    bool inputEnded = false;
    size_t filled = 0;
    const SRes res = refill(*input_, buffer_.data(), buffer_.size(), converted_, filled_, &filled, &inputEnded);
    if (res != SZ_OK) return res;
    filled_ = filled;
    start_ = 0;
    Byte* data = buffer_.data();
    size_t done = filled;
    switch (kind_) {
      case FilterKind::Delta: Delta_Decode(deltaState_, delta_, data, filled); break;
      case FilterKind::X86: done = static_cast<size_t>(z7_BranchConvSt_X86_Dec(data, filled, pc_, &x86State_) - data); break;
      case FilterKind::Branch: done = static_cast<size_t>(branch_(data, filled, pc_) - data); break;
    }
    pc_ += static_cast<UInt32>(done);
    converted_ = inputEnded ? filled : done;
    ended_ = inputEnded && filled == 0;
    return SZ_OK;
  }

  VelSourcePtr input_;
  FilterKind kind_;
  z7_Func_BranchConv branch_ = nullptr;
  UInt32 pc_ = 0;
  UInt32 x86State_ = Z7_BRANCH_CONV_ST_X86_STATE_INIT_VAL;
  unsigned delta_ = 1;
  Byte deltaState_[DELTA_STATE_SIZE];
  AlignedBuffer buffer_;
  size_t start_ = 0;
  size_t converted_ = 0;
  size_t filled_ = 0;
  bool ended_ = false;
};

UInt32 le32(const Byte* p) { return UInt32(p[0]) | UInt32(p[1]) << 8 | UInt32(p[2]) << 16 | UInt32(p[3]) << 24; }

// The start address of ARM64 and RISC-V code: none, or four bytes with the instruction alignment.
SRes start_address(const Byte* props, unsigned propsSize, UInt32 alignMask, UInt32* pc) {
  *pc = 0;
  if (propsSize == 0) return SZ_OK;
  if (propsSize != 4) return SZ_ERROR_UNSUPPORTED;
  *pc = le32(props);
  return (*pc & alignMask) ? SZ_ERROR_UNSUPPORTED : SZ_OK;
}

// BCJ2's call and jump streams hold 32-bit words; the decoder takes them four bytes at a time, so
// views must not cut a word.
class WordSource : public IVelByteSource {
 public:
  explicit WordSource(VelSourcePtr input) : input_(std::move(input)) {}

  SRes Look(const Byte** data, size_t* size) override {
    if (start_ == words_) {
      if (!buffer_.data() && !buffer_.Allocate(kBufferSize)) return SZ_ERROR_MEM;
      bool inputEnded = false;
      size_t filled = 0;
      const SRes res = refill(*input_, buffer_.data(), buffer_.size(), words_, filled_, &filled, &inputEnded);
      if (res != SZ_OK) return res;
      filled_ = filled;
      start_ = 0;
      words_ = filled & ~size_t(3);
      if (inputEnded && words_ != filled) return SZ_ERROR_DATA;
    }
    *data = buffer_.data() + start_;
    *size = words_ - start_;
    return SZ_OK;
  }
  void Skip(size_t count) override { start_ += count; }

 private:
  static constexpr size_t kBufferSize = 1 << 16;

  VelSourcePtr input_;
  AlignedBuffer buffer_;
  size_t start_ = 0;
  size_t words_ = 0;
  size_t filled_ = 0;
};

class Bcj2Coder : public IVelByteSource {
 public:
  Bcj2Coder(VelSourcePtr main, VelSourcePtr call, VelSourcePtr jump, VelSourcePtr rc, UInt64 outSize) : left_(outSize) {
    inputs_[BCJ2_STREAM_MAIN] = std::move(main);
    inputs_[BCJ2_STREAM_CALL].reset(new WordSource(std::move(call)));
    inputs_[BCJ2_STREAM_JUMP].reset(new WordSource(std::move(jump)));
    inputs_[BCJ2_STREAM_RC] = std::move(rc);
    Bcj2Dec_Init(&dec_);
    for (unsigned i = 0; i < BCJ2_NUM_STREAMS; ++i) views_[i] = dec_.bufs[i] = dec_.lims[i] = kEmpty;
  }

  SRes Look(const Byte** data, size_t* size) override {
    if (start_ == end_ && !ended_) {
      const SRes res = left_ == 0 ? Finish() : DecodeMore();
      if (res != SZ_OK) return res;
    }
    *data = out_ + start_;
    *size = end_ - start_;
    return SZ_OK;
  }
  void Skip(size_t count) override { start_ += count; }

 private:
  // Gives the decoder the next view of stream i; *empty when the stream has no more bytes.
  SRes Refill(unsigned i, bool* empty) {
    inputs_[i]->Skip(static_cast<size_t>(dec_.bufs[i] - views_[i]));
    const Byte* data = nullptr;
    size_t size = 0;
    const SRes res = inputs_[i]->Look(&data, &size);
    if (res != SZ_OK) return res;
    *empty = size == 0;
    if (*empty) data = kEmpty;
    views_[i] = dec_.bufs[i] = data;
    dec_.lims[i] = data + size;
    return SZ_OK;
  }

  SRes DecodeMore() {
    const size_t want = left_ < sizeof out_ ? static_cast<size_t>(left_) : sizeof out_;
    dec_.dest = out_;
    dec_.destLim = out_ + want;
    for (;;) {
      SRes res = Bcj2Dec_Decode(&dec_);
      if (res != SZ_OK) return res;
      if (dec_.dest == dec_.destLim) break;
      if (dec_.state >= BCJ2_NUM_STREAMS) return SZ_ERROR_DATA;
      bool empty = false;
      res = Refill(dec_.state, &empty);
      if (res != SZ_OK) return res;
      if (empty) return SZ_ERROR_DATA;
    }
    start_ = 0;
    end_ = want;
    left_ -= want;
    return SZ_OK;
  }

  // All output is out: the decoder may still take range-coder bytes with no room left; then every
  // input must be used up and the range coder end clean.
  SRes Finish() {
    for (int round = 0; round < 8 && dec_.state < BCJ2_NUM_STREAMS; ++round) {
      bool empty = false;
      SRes res = Refill(dec_.state, &empty);
      if (res != SZ_OK) return res;
      if (empty) break;
      dec_.dest = out_;
      dec_.destLim = out_;
      res = Bcj2Dec_Decode(&dec_);
      if (res != SZ_OK) return res;
    }
    for (unsigned i = 0; i < BCJ2_NUM_STREAMS; ++i) {
      bool empty = false;
      const SRes res = Refill(i, &empty);
      if (res != SZ_OK) return res;
      if (!empty) return SZ_ERROR_DATA;
    }
    if (!Bcj2Dec_IsMaybeFinished(&dec_)) return SZ_ERROR_DATA;
    ended_ = true;
    start_ = end_ = 0;
    return SZ_OK;
  }

  VelSourcePtr inputs_[BCJ2_NUM_STREAMS];
  const Byte* views_[BCJ2_NUM_STREAMS];
  CBcj2Dec dec_;
  UInt64 left_;
  bool ended_ = false;
  Byte out_[1 << 18];
  size_t start_ = 0;
  size_t end_ = 0;
};

}  // namespace

bool VelIsFilterMethod(UInt32 method) {
  switch (method) {
    case kVelDelta: case kVelBcj: case kVelPpc: case kVelIa64: case kVelSparc: case kVelArm: case kVelRiscv:
    case kVelArm64: case kVelArmt:
      return true;
    default:
      return false;
  }
}

SRes VelMakeFilter(UInt32 method, const Byte* props, unsigned propsSize, VelSourcePtr input, VelSourcePtr* out) {
  FilterKind kind = FilterKind::Branch;
  z7_Func_BranchConv branch = nullptr;
  UInt32 pc = 0;
  unsigned delta = 1;
  SRes res = SZ_OK;
  switch (method) {
    case kVelDelta:
      if (propsSize != 1) return SZ_ERROR_UNSUPPORTED;
      kind = FilterKind::Delta;
      delta = unsigned(props[0]) + 1;
      break;
    case kVelArm64: res = start_address(props, propsSize, 3, &pc); branch = z7_BranchConv_ARM64_Dec; break;
    case kVelRiscv: res = start_address(props, propsSize, 1, &pc); branch = z7_BranchConv_RISCV_Dec; break;
    default:
      if (propsSize != 0) return SZ_ERROR_UNSUPPORTED;
      switch (method) {
        case kVelBcj: kind = FilterKind::X86; break;
        case kVelPpc: branch = z7_BranchConv_PPC_Dec; break;
        case kVelIa64: branch = z7_BranchConv_IA64_Dec; break;
        case kVelSparc: branch = z7_BranchConv_SPARC_Dec; break;
        case kVelArm: branch = z7_BranchConv_ARM_Dec; break;
        case kVelArmt: branch = z7_BranchConv_ARMT_Dec; break;
        default: return SZ_ERROR_UNSUPPORTED;
      }
  }
  if (res != SZ_OK) return res;
  std::unique_ptr<FilterCoder> filter(new FilterCoder(std::move(input), kind));
  res = filter->Init(branch, pc, delta);
  if (res == SZ_OK) *out = std::move(filter);
  return res;
}

VelSourcePtr VelMakeBcj2(VelSourcePtr main, VelSourcePtr call, VelSourcePtr jump, VelSourcePtr rc, UInt64 outSize) {
  return VelSourcePtr(new Bcj2Coder(std::move(main), std::move(call), std::move(jump), std::move(rc), outSize));
}
