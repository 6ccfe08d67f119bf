// velpeimage.cpp - reads and checks a PE file's headers and section table.
#include "velpeimage.h"

namespace {

// The optional header's first field: 0x10b marks a PE32 file and 0x20b a PE32+ file, and it
// decides where the data directory count sits.
constexpr uint16_t kPe32Magic = 0x10b;
constexpr uint16_t kPe32PlusMagic = 0x20b;
constexpr size_t kSectionEntrySize = 40;

// Zero is rejected explicitly, because 0 & (0 - 1) is also 0.
bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

CVelPeResult Fail(VelPeStatus status, uint64_t offset) { return CVelPeResult{status, offset}; }

}  // namespace

// Reads entry index of the 8-byte (RVA, size) array that starts at dataDirOffset. The count was
// already capped at parse time to what the optional header holds, so an index below it never reads
// past that header.
void CVelPeImage::DataDirectory(const uint8_t* file, uint32_t index, uint32_t& rva, uint32_t& size) const {
  rva = size = 0;
  if (index >= dataDirCount) return;
  rva = VelLe32(file + dataDirOffset + 8 * size_t(index));
  size = VelLe32(file + dataDirOffset + 8 * size_t(index) + 4);
}

// Searches sections in table order and takes the first whose raw data covers rva. Only raw bytes
// count, so an RVA in a section's zero-filled virtual tail is not found. For example, a section at
// RVA 0x2000 with 0x400 raw bytes at file offset 0x600 maps RVA 0x2100 to offset 0x700, with 0x300
// bytes available, or fewer if the file ends sooner.
bool CVelPeImage::FileOffsetOf(uint32_t rva, size_t fileSize, size_t& offset, size_t& available) const {
  for (const CVelPeSection& s : sections) {
    if (rva < s.virtualAddress) continue;
    const uint64_t delta = uint64_t(rva) - s.virtualAddress;
    if (delta >= s.rawSize) continue;
    const uint64_t at = uint64_t(s.rawPointer) + delta;
    const uint64_t end = uint64_t(s.rawPointer) + s.rawSize;
    // A position past the file's end is skipped, so the offset returned always indexes the file.
    if (at >= fileSize) continue;
    offset = size_t(at);
    available = size_t((end < fileSize ? end : fileSize) - at);
    return true;
  }
  return false;
}

CVelPeResult VelParsePeImage(const uint8_t* file, size_t size, CVelPeImage& image) {
  // Resets first, so a failed parse leaves no fields from an earlier image.
  image = CVelPeImage();
  // 64 bytes cover the DOS header up to the 4-byte offset of the PE signature at 0x3c.
  if (size < 64) return Fail(VelPeStatus::TruncatedHeaders, size);
  if (file[0] != 'M' || file[1] != 'Z') return Fail(VelPeStatus::NotPe, 0);
  const uint32_t peOffset = VelLe32(file + 0x3c);
  // The signature and the 20-byte COFF header must fit. The 64-bit sum keeps a huge peOffset from
  // wrapping.
  if (uint64_t(peOffset) + 4 + 20 > size) return Fail(VelPeStatus::TruncatedHeaders, 0x3c);
  if (VelLe32(file + peOffset) != 0x00004550) return Fail(VelPeStatus::NotPe, peOffset);
  image.coffOffset = size_t(peOffset) + 4;
  // NumberOfSections sits at +2 and SizeOfOptionalHeader at +16 in the COFF header.
  const uint16_t sectionCount = VelLe16(file + image.coffOffset + 2);
  const uint16_t optionalSize = VelLe16(file + image.coffOffset + 16);
  image.optionalOffset = image.coffOffset + 20;
  if (uint64_t(image.optionalOffset) + optionalSize > size) return Fail(VelPeStatus::TruncatedHeaders, image.optionalOffset);
  if (optionalSize < 2) return Fail(VelPeStatus::UnknownOptionalHeader, image.optionalOffset);
  const uint16_t magic = VelLe16(file + image.optionalOffset);
  size_t countField;
  if (magic == kPe32Magic) {
    countField = 92;
  } else if (magic == kPe32PlusMagic) {
    countField = 108;
  } else {
    return Fail(VelPeStatus::UnknownOptionalHeader, image.optionalOffset);
  }
  // NumberOfRvaAndSizes sits at 92 in PE32 and at 108 in PE32+, where ImageBase and the stack and
  // heap fields widen. The header must reach past that count.
  if (optionalSize < countField + 4) return Fail(VelPeStatus::UnknownOptionalHeader, image.optionalOffset);
  const uint8_t* opt = file + image.optionalOffset;
  // SectionAlignment, FileAlignment and SizeOfHeaders sit at the same offsets in both formats.
  image.sectionAlignment = VelLe32(opt + 32);
  image.fileAlignment = VelLe32(opt + 36);
  image.sizeOfHeaders = VelLe32(opt + 60);
  // The loader's limits: file alignment a power of two up to 64 KiB, not above the section's.
  if (!IsPowerOfTwo(image.sectionAlignment) || !IsPowerOfTwo(image.fileAlignment) || image.fileAlignment > 0x10000 ||
      image.fileAlignment > image.sectionAlignment)
    return Fail(VelPeStatus::BadAlignment, image.optionalOffset + 32);
  // The declared count is believed only up to what fits in the optional header. With a 224-byte
  // PE32 header, (224 - 92 - 4) / 8 = 16 entries, so a declared 0xFFFFFFFF still yields 16.
  const uint32_t declared = VelLe32(opt + countField);
  const uint32_t room = uint32_t((optionalSize - countField - 4) / 8);
  image.dataDirCount = declared < room ? declared : room;
  image.dataDirOffset = image.optionalOffset + countField + 4;
  // The section table starts after the optional header's declared size, not where the data
  // directories end.
  image.sectionTableOffset = image.optionalOffset + optionalSize;
  // The whole table is checked once here, so the loop below reads every entry without further
  // bounds checks.
  if (uint64_t(image.sectionTableOffset) + uint64_t(sectionCount) * kSectionEntrySize > size)
    return Fail(VelPeStatus::TruncatedHeaders, image.sectionTableOffset);
  image.sections.reserve(sectionCount);
  for (size_t i = 0; i < sectionCount; ++i) {
    const size_t at = image.sectionTableOffset + i * kSectionEntrySize;
    CVelPeSection s;
    s.headerOffset = at;
    // These are the 40-byte entry's VirtualSize, VirtualAddress, SizeOfRawData, PointerToRawData
    // and Characteristics. The 8-byte name and the relocation fields are not kept.
    s.virtualSize = VelLe32(file + at + 8);
    s.virtualAddress = VelLe32(file + at + 12);
    s.rawSize = VelLe32(file + at + 16);
    s.rawPointer = VelLe32(file + at + 20);
    s.characteristics = VelLe32(file + at + 36);
    image.sections.push_back(s);
  }
  return CVelPeResult{};
}

// The text is appended to the packer's own message. A value outside the enumeration falls through
// to the generic text.
const char* VelPeStatusText(VelPeStatus status) {
  switch (status) {
    case VelPeStatus::Ok: return "ok";
    case VelPeStatus::TruncatedHeaders: return "the PE headers run past the end of the file";
    case VelPeStatus::NotPe: return "not a PE file (no MZ or PE signature)";
    case VelPeStatus::UnknownOptionalHeader: return "the optional header is neither PE32 nor PE32+";
    case VelPeStatus::BadAlignment: return "the file or section alignment is not a power of two";
    case VelPeStatus::NoDataDirectory: return "the optional header has no resource or certificate data directory";
    case VelPeStatus::ResourceOutOfFile: return "a resource directory, name or data lies outside the file";
    case VelPeStatus::ResourceLoop: return "the resource directory tree reaches a directory twice";
    case VelPeStatus::ResourceBadShape: return "the resource tree is not type, name, language deep";
    case VelPeStatus::ResourceTooLarge: return "the resource data would exceed the file's size";
    case VelPeStatus::CertificatePresent: return "the file is signed: write resources before signing";
    case VelPeStatus::TrailingData: return "the file has data after its last section";
    case VelPeStatus::NoSectionHeaderRoom: return "no room in the headers for another section";
    case VelPeStatus::FieldLimit: return "a resource name over 65535 units or a directory of over 65535 entries";
    case VelPeStatus::DuplicateKey: return "the resource tree names the same entry twice";
    case VelPeStatus::OverlappingSections: return "two sections overlap in memory";
    case VelPeStatus::TooLarge: return "the rebuilt file would exceed 4 GiB";
  }
  return "unknown status";
}
