// velarchive.cpp - archive database and entry records over the LZMA SDK.
#include "velarchive.h"

#include <7zCrc.h>

#include <mutex>

#include "velbytesource.h"

static void build_crc_table_once() {
  static std::once_flag once;
  std::call_once(once, CrcGenerateTable);
}

CVelArchive::CVelArchive() { SzArEx_Init(&db_); }

CVelArchive::~CVelArchive() {
  SzArEx_Free(&db_, VelRunTimeAlloc());
  ISzAlloc_Free(VelRunTimeAlloc(), look_.buf);
}

SRes CVelArchive::Open(ISeekInStreamPtr stream) {
  build_crc_table_once();
  LookToRead2_CreateVTable(&look_, False);
  stream_ = stream;
  // Main and temporary allocations of the decoder both come from the C run-time heap.
  look_.buf = static_cast<Byte*>(ISzAlloc_Alloc(VelRunTimeAlloc(), kLookBufferSize));
  if (!look_.buf) return SZ_ERROR_MEM;
  look_.bufSize = kLookBufferSize;
  look_.realStream = stream;
  LookToRead2_INIT(&look_);
  return SzArEx_Open(&db_, &look_.vt, VelRunTimeAlloc(), VelRunTimeAlloc());
}

VelArchiveEntry CVelArchive::Entry(UInt32 index) const {
  VelArchiveEntry e;
  e.isDir = SzArEx_IsDir(&db_, index);
  e.hasTime = SzBitWithVals_Check(&db_.MTime, index);
  if (e.hasTime) {
    e.mtimeLow = db_.MTime.Vals[index].Low;
    e.mtimeHigh = db_.MTime.Vals[index].High;
  }
  e.hasAttrib = SzBitWithVals_Check(&db_.Attribs, index);
  if (e.hasAttrib) e.attrib = db_.Attribs.Vals[index];
  return e;
}

void CVelArchive::ReadName(UInt32 index, VelString& out, size_t at) const {
  // The length includes the terminating zero; an archive without names gives 0.
  const size_t len = SzArEx_GetFileNameUtf16(&db_, index, nullptr);
  out.resize(at + len);
  static_assert(sizeof(VelChar) == sizeof(UInt16), "names are UTF-16");
  if (len) {
    SzArEx_GetFileNameUtf16(&db_, index, reinterpret_cast<UInt16*>(&out[at]));
    out.pop_back();
  }
}
