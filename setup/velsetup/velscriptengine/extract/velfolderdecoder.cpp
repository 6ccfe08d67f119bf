// velfolderdecoder.cpp - checks a folder's coder layout and wires its coders together.
#include "velfolderdecoder.h"

static bool is_main_coder(const CSzCoderInfo& c) { return c.NumStreams == 1 && VelIsMainMethod(c.MethodID); }

// The layouts the SDK decodes: one main coder; a main coder and a filter behind it; three main
// coders feeding BCJ2 (in-streams 3 to 5 bound to the main coders' outputs, the range coder's
// stream packed).
static SRes check_layout(const CSzFolder& f) {
  if (f.NumCoders < 1 || f.NumCoders > 4 || !is_main_coder(f.Coders[0])) return SZ_ERROR_UNSUPPORTED;
  if (f.NumCoders == 1)
    return f.NumPackStreams == 1 && f.PackStreams[0] == 0 && f.NumBonds == 0 ? SZ_OK : SZ_ERROR_UNSUPPORTED;
  if (f.NumCoders == 2) {
    const CSzCoderInfo& c = f.Coders[1];
    const bool ok = c.NumStreams == 1 && f.NumPackStreams == 1 && f.PackStreams[0] == 0 && f.NumBonds == 1 &&
                    f.Bonds[0].InIndex == 1 && f.Bonds[0].OutIndex == 0 && VelIsFilterMethod(c.MethodID);
    return ok ? SZ_OK : SZ_ERROR_UNSUPPORTED;
  }
  if (f.NumCoders != 4 || !is_main_coder(f.Coders[1]) || !is_main_coder(f.Coders[2]) ||
      f.Coders[3].MethodID != kVelBcj2 || f.Coders[3].NumStreams != 4)
    return SZ_ERROR_UNSUPPORTED;
  const bool ok = f.NumPackStreams == 4 && f.PackStreams[0] == 2 && f.PackStreams[1] == 6 && f.PackStreams[2] == 1 &&
                  f.PackStreams[3] == 0 && f.NumBonds == 3 && f.Bonds[0].InIndex == 5 && f.Bonds[0].OutIndex == 0 &&
                  f.Bonds[1].InIndex == 4 && f.Bonds[1].OutIndex == 1 && f.Bonds[2].InIndex == 3 &&
                  f.Bonds[2].OutIndex == 2;
  return ok ? SZ_OK : SZ_ERROR_UNSUPPORTED;
}

SRes CVelFolderDecoder::MakeMain(UInt32 coder, UInt32 packIndex, UInt64 outSize, VelSourcePtr* out) const {
  const CSzCoderInfo& c = folder_.Coders[coder];
  const UInt64 pos = packPositions_[packIndex];
  const UInt64 size = packPositions_[packIndex + 1] - pos;
  VelSourcePtr input(new CVelPackReader(stream_, dataPos_ + pos, size));
  return VelMakeMainCoder(c.MethodID, coders_ + c.PropsOffset, c.PropsSize, std::move(input), size, outSize, out);
}

SRes CVelFolderDecoder::Open(const CSzArEx& db, UInt32 folderIndex, ISeekInStreamPtr stream) {
  top_.reset();
  ar_ = &db.db;
  stream_ = stream;
  dataPos_ = db.dataPos;
  coders_ = ar_->CodersData + ar_->FoCodersOffsets[folderIndex];
  CSzData sd = {coders_, ar_->FoCodersOffsets[folderIndex + 1] - ar_->FoCodersOffsets[folderIndex]};
  SRes res = SzGetNextFolderItem(&folder_, &sd);
  if (res != SZ_OK) return res;
  if (sd.Size != 0 || folder_.UnpackStream != ar_->FoToMainUnpackSizeIndex[folderIndex]) return SZ_ERROR_FAIL;
  res = check_layout(folder_);
  if (res != SZ_OK) return res;
  size_ = SzAr_GetFolderUnpackSize(ar_, folderIndex);
  packPositions_ = ar_->PackPositions + ar_->FoStartPackStreamIndex[folderIndex];
  unpackSizes_ = ar_->CoderUnpackSizes + ar_->FoToCoderUnpackSizes[folderIndex];

  if (folder_.NumCoders == 1) return MakeMain(0, 0, size_, &top_);
  if (folder_.NumCoders == 2) {
    // The main coder gives as many bytes as the folder holds, the filter keeps the length.
    VelSourcePtr main;
    res = MakeMain(0, 0, size_, &main);
    if (res != SZ_OK) return res;
    const CSzCoderInfo& c = folder_.Coders[1];
    return VelMakeFilter(c.MethodID, coders_ + c.PropsOffset, c.PropsSize, std::move(main), &top_);
  }
  // BCJ2, as the bonds say: coder 2 gives the main stream, coder 1 the calls, coder 0 the jumps;
  // coder c reads pack stream {3, 2, 0}[c], the range coder's stream is pack stream 1.
  const UInt64 jumpSize = unpackSizes_[0], callSize = unpackSizes_[1], mainSize = unpackSizes_[2];
  if (mainSize > size_) return SZ_ERROR_PARAM;
  if ((callSize & 3) != 0 || (jumpSize & 3) != 0 || callSize > size_ - mainSize ||
      jumpSize != size_ - mainSize - callSize)
    return SZ_ERROR_DATA;
  VelSourcePtr jump, call, main;
  res = MakeMain(0, 3, jumpSize, &jump);
  if (res == SZ_OK) res = MakeMain(1, 2, callSize, &call);
  if (res == SZ_OK) res = MakeMain(2, 0, mainSize, &main);
  if (res != SZ_OK) return res;
  const UInt64 rcPos = packPositions_[1];
  VelSourcePtr rc(new CVelPackReader(stream_, dataPos_ + rcPos, packPositions_[2] - rcPos));
  top_ = VelMakeBcj2(std::move(main), std::move(call), std::move(jump), std::move(rc), size_);
  return SZ_OK;
}
