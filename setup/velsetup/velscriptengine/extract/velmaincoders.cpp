// velmaincoders.cpp - copy, LZMA, LZMA2 and PPMd decoding into a bounded window.
#include <Lzma2Dec.h>
#include <LzmaDec.h>
#include <Ppmd7.h>

#include <new>

#include "velfoldercoders.h"

namespace {

// Output is decoded in steps of this size, so the next coder (or the writer) gets bytes early.
constexpr size_t kDecodeStep = 1 << 18;
constexpr UInt32 kMinDictionary = 1 << 12;

bool at_end(IVelByteSource& input, SRes* res) {
  const Byte* data = nullptr;
  size_t size = 0;
  *res = input.Look(&data, &size);
  return *res == SZ_OK && size == 0;
}

// The window: the dictionary, or the whole output when that is smaller.
size_t window_size(UInt64 dictionary, UInt64 outSize) {
  UInt64 size = dictionary < kMinDictionary ? kMinDictionary : dictionary;
  if (outSize < size) size = outSize < kMinDictionary ? kMinDictionary : outSize;
  return static_cast<size_t>(size) == size ? static_cast<size_t>(size) : 0;
}

// Copy: the packed stream as it is.
class CopyCoder : public IVelByteSource {
 public:
  explicit CopyCoder(VelSourcePtr input) : input_(std::move(input)) {}
  SRes Look(const Byte** data, size_t* size) override { return input_->Look(data, size); }
  void Skip(size_t count) override { input_->Skip(count); }

 private:
  VelSourcePtr input_;
};

// LZMA and LZMA2 over a window the decoder wraps around; the window only wraps once everything in
// it was taken.
class LzmaCoder : public IVelByteSource {
 public:
  LzmaCoder(VelSourcePtr input, UInt64 outSize, bool lzma2) : input_(std::move(input)), left_(outSize), lzma2_(lzma2) {
    Lzma2Dec_CONSTRUCT(&lzma2State_);
    LzmaDec_CONSTRUCT(&lzmaState_);
  }
  ~LzmaCoder() override {
    LzmaDec_FreeProbs(&Dec(), VelRunTimeAlloc());
    delete[] window_;
  }

  SRes Init(const Byte* props, unsigned propsSize) {
    UInt64 dictionary = 0;
    SRes res;
    if (lzma2_) {
      if (propsSize != 1) return SZ_ERROR_DATA;
      res = Lzma2Dec_AllocateProbs(&lzma2State_, props[0], VelRunTimeAlloc());
      const unsigned prop = props[0];
      dictionary = prop >= 40 ? 0xFFFFFFFFu : UInt64(2 | (prop & 1)) << (prop / 2 + 11);
    } else {
      res = LzmaDec_AllocateProbs(&lzmaState_, props, propsSize, VelRunTimeAlloc());
      dictionary = lzmaState_.prop.dicSize;
    }
    if (res != SZ_OK) return res;
    windowSize_ = window_size(dictionary, left_);
    if (windowSize_ == 0) return SZ_ERROR_MEM;
    window_ = new (std::nothrow) Byte[windowSize_];
    if (!window_) return SZ_ERROR_MEM;
    CLzmaDec& dec = Dec();
    dec.dic = window_;
    dec.dicBufSize = windowSize_;
    if (lzma2_)
      Lzma2Dec_Init(&lzma2State_);
    else
      LzmaDec_Init(&lzmaState_);
    return SZ_OK;
  }

  SRes Look(const Byte** data, size_t* size) override {
    if (read_ == Dec().dicPos && !ended_) {
      const SRes res = DecodeMore();
      if (res != SZ_OK) return res;
    }
    *data = window_ + read_;
    *size = Dec().dicPos - read_;
    return SZ_OK;
  }
  void Skip(size_t count) override { read_ += count; }

 private:
  CLzmaDec& Dec() { return lzma2_ ? lzma2State_.decoder : lzmaState_; }

  SRes Decode(SizeT limit, const Byte* src, SizeT* srcLen, ELzmaFinishMode finish, ELzmaStatus* status) {
    return lzma2_ ? Lzma2Dec_DecodeToDic(&lzma2State_, limit, src, srcLen, finish, status)
                  : LzmaDec_DecodeToDic(&lzmaState_, limit, src, srcLen, finish, status);
  }

  // Decodes until some bytes came out or the stream's end was checked.
  SRes DecodeMore() {
    CLzmaDec& dec = Dec();
    for (;;) {
      if (dec.dicPos == windowSize_) dec.dicPos = read_ = 0;
      size_t want = windowSize_ - dec.dicPos;
      if (want > kDecodeStep) want = kDecodeStep;
      const bool last = left_ <= want;
      if (last) want = static_cast<size_t>(left_);
      const Byte* src = nullptr;
      size_t avail = 0;
      SRes res = input_->Look(&src, &avail);
      if (res != SZ_OK) return res;
      SizeT used = avail;
      const SizeT before = dec.dicPos;
      ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
      res = Decode(before + want, src, &used, last ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status);
      input_->Skip(used);
      const size_t produced = dec.dicPos - before;
      left_ -= produced;
      if (res != SZ_OK) return res;
      // The stream must end exactly with the output: with its end mark, or (LZMA) where the
      // output size says, and no packed byte may be left over.
      const bool finished = status == LZMA_STATUS_FINISHED_WITH_MARK ||
                            (!lzma2_ && left_ == 0 && status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK);
      if (finished) {
        if (left_ != 0) return SZ_ERROR_DATA;
        if (!at_end(*input_, &res)) return res != SZ_OK ? res : SZ_ERROR_DATA;
        ended_ = true;
        return SZ_OK;
      }
      if (produced != 0) return SZ_OK;
      if (used == 0) return SZ_ERROR_DATA;
    }
  }

  VelSourcePtr input_;
  UInt64 left_;
  bool lzma2_;
  bool ended_ = false;
  CLzma2Dec lzma2State_;
  CLzmaDec lzmaState_;
  Byte* window_ = nullptr;
  size_t windowSize_ = 0;
  size_t read_ = 0;
};

// PPMd (variant H with the 7z range coder), a symbol at a time into a small buffer.
class PpmdCoder : public IVelByteSource {
 public:
  PpmdCoder(VelSourcePtr input, UInt64 outSize) : input_(std::move(input)), left_(outSize) {
    Ppmd7_Construct(&ppmd_);
    byteIn_.vt.Read = ReadByte;
    byteIn_.self = this;
  }
  ~PpmdCoder() override { Ppmd7_Free(&ppmd_, VelRunTimeAlloc()); }

  SRes Init(const Byte* props, unsigned propsSize) {
    if (propsSize != 5) return SZ_ERROR_UNSUPPORTED;
    const unsigned order = props[0];
    const UInt32 memory = UInt32(props[1]) | UInt32(props[2]) << 8 | UInt32(props[3]) << 16 | UInt32(props[4]) << 24;
    if (order < PPMD7_MIN_ORDER || order > PPMD7_MAX_ORDER || memory < PPMD7_MIN_MEM_SIZE ||
        memory > PPMD7_MAX_MEM_SIZE)
      return SZ_ERROR_UNSUPPORTED;
    if (!Ppmd7_Alloc(&ppmd_, memory, VelRunTimeAlloc())) return SZ_ERROR_MEM;
    Ppmd7_Init(&ppmd_, order);
    ppmd_.rc.dec.Stream = &byteIn_.vt;
    if (!Ppmd7z_RangeDec_Init(&ppmd_.rc.dec) || beyondInput_) return InputFailure();
    return SZ_OK;
  }

  SRes Look(const Byte** data, size_t* size) override {
    if (start_ == end_ && !ended_) {
      const SRes res = DecodeMore();
      if (res != SZ_OK) return res;
    }
    *data = buffer_ + start_;
    *size = end_ - start_;
    return SZ_OK;
  }
  void Skip(size_t count) override { start_ += count; }

 private:
  struct ByteIn {
    IByteIn vt;
    PpmdCoder* self;
  };

  static Byte ReadByte(IByteInPtr p) {
    PpmdCoder* self = reinterpret_cast<const ByteIn*>(p)->self;
    if (self->cur_ == self->lim_ && !self->Refill()) {
      self->beyondInput_ = true;
      return 0;
    }
    return *self->cur_++;
  }

  // The next view of the packed bytes; at their end the view stays empty (and null), so a read
  // past the end neither skips nor reads anything of the input.
  bool Refill() {
    if (inputRes_ != SZ_OK) return false;
    input_->Skip(static_cast<size_t>(cur_ - view_));
    view_ = cur_ = lim_ = nullptr;
    const Byte* data = nullptr;
    size_t size = 0;
    inputRes_ = input_->Look(&data, &size);
    if (inputRes_ != SZ_OK || size == 0) return false;
    view_ = cur_ = data;
    lim_ = data + size;
    return true;
  }

  SRes InputFailure() const { return inputRes_ != SZ_OK ? inputRes_ : SZ_ERROR_DATA; }

  SRes DecodeMore() {
    if (left_ == 0) {
      // The range coder ends clean and every packed byte was read.
      if (!Ppmd7z_RangeDec_IsFinishedOK(&ppmd_.rc.dec) || cur_ != lim_ || Refill()) return InputFailure();
      if (inputRes_ != SZ_OK) return inputRes_;
      ended_ = true;
      return SZ_OK;
    }
    const size_t count = left_ < sizeof buffer_ ? static_cast<size_t>(left_) : sizeof buffer_;
    for (size_t i = 0; i < count; ++i) {
      const int symbol = Ppmd7z_DecodeSymbol(&ppmd_);
      if (beyondInput_ || symbol < 0) return InputFailure();
      buffer_[i] = static_cast<Byte>(symbol);
    }
    start_ = 0;
    end_ = count;
    left_ -= count;
    return SZ_OK;
  }

  VelSourcePtr input_;
  UInt64 left_;
  CPpmd7 ppmd_;
  ByteIn byteIn_;
  const Byte* view_ = nullptr;
  const Byte* cur_ = nullptr;
  const Byte* lim_ = nullptr;
  SRes inputRes_ = SZ_OK;
  bool beyondInput_ = false;
  bool ended_ = false;
  Byte buffer_[1 << 16];
  size_t start_ = 0;
  size_t end_ = 0;
};

}  // namespace

bool VelIsMainMethod(UInt32 method) {
  return method == kVelCopy || method == kVelLzma || method == kVelLzma2 || method == kVelPpmd;
}

SRes VelMakeMainCoder(UInt32 method, const Byte* props, unsigned propsSize, VelSourcePtr input, UInt64 inSize,
                      UInt64 outSize, VelSourcePtr* out) {
  switch (method) {
    case kVelCopy:
      if (inSize != outSize) return SZ_ERROR_DATA;
      out->reset(new CopyCoder(std::move(input)));
      return SZ_OK;
    case kVelLzma:
    case kVelLzma2: {
      std::unique_ptr<LzmaCoder> coder(new LzmaCoder(std::move(input), outSize, method == kVelLzma2));
      const SRes res = coder->Init(props, propsSize);
      if (res == SZ_OK) *out = std::move(coder);
      return res;
    }
    case kVelPpmd: {
      std::unique_ptr<PpmdCoder> coder(new PpmdCoder(std::move(input), outSize));
      const SRes res = coder->Init(props, propsSize);
      if (res == SZ_OK) *out = std::move(coder);
      return res;
    }
    default:
      return SZ_ERROR_UNSUPPORTED;
  }
}
