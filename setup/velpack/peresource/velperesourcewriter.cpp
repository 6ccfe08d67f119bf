// velperesourcewriter.cpp - rebuilds a PE file's resource section from a resource tree: lays out
// the directory, fixes the section table, sizes, data directory and checksum.
#include <algorithm>

#include "velpeimage.h"

namespace {

constexpr uint32_t kHighBit = 0x80000000u;
// Indices into the data directory array: 2 for resources, 4 for certificates.
constexpr uint32_t kResourceDirectory = 2;
constexpr uint32_t kCertificateDirectory = 4;
// Sections with this flag count toward the optional header's SizeOfInitializedData, which is
// adjusted at the end.
constexpr uint32_t kInitializedData = 0x00000040u;
constexpr uint32_t kResourceCharacteristics = 0x40000040u;  // initialized data, readable
constexpr size_t kSectionEntrySize = 40;

// Works only for power-of-two alignments, which VelParsePeImage enforces for both of them.
uint64_t AlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

// FindResource upper-cases the name asked for and the loader compares it unit by unit with the
// stored one: names are stored upper-cased (ASCII letters) and sorted by code unit.
VelChar Fold(VelChar c) { return (c >= 'a' && c <= 'z') ? VelChar(c - 'a' + 'A') : c; }

void FoldKey(CVelResKey& key) {
  for (VelChar& c : key.name) c = Fold(c);
}

// Compares by 16-bit code unit after folding, then by length. So "AB" sorts before "ABC", and "Z"
// (0x5A) sorts before "_" (0x5F).
int CompareNames(const VelString& a, const VelString& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const uint32_t x = uint16_t(Fold(a[i])), y = uint16_t(Fold(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Named keys sort before ids at every level, matching a directory's named entries coming first.
int CompareKeys(const CVelResKey& a, const CVelResKey& b) {
  if (a.named != b.named) return a.named ? -1 : 1;
  if (a.named) return CompareNames(a.name, b.name);
  return a.id == b.id ? 0 : (a.id < b.id ? -1 : 1);
}

// stable_sort keeps items with equal keys in their input order, so the same input gives the same
// bytes. Duplicates end up adjacent for HasDuplicateKey.
template <class T>
void SortByKey(std::vector<T>& items) {
  std::stable_sort(items.begin(), items.end(), [](const T& a, const T& b) { return CompareKeys(a.key, b.key) < 0; });
}

template <class T>
bool HasDuplicateKey(const std::vector<T>& sorted) {
  for (size_t i = 1; i < sorted.size(); ++i)
    if (CompareKeys(sorted[i - 1].key, sorted[i].key) == 0) return true;
  return false;
}

// Entry counts and name lengths are 16-bit fields.
bool FitsFields(const CVelResTree& tree) {
  // For example, a type with 70000 names fails here instead of being stored with a truncated
  // count.
  auto fits = [](const CVelResKey& k) { return !k.named || k.name.size() <= 0xFFFF; };
  if (tree.types.size() > 0xFFFF) return false;
  for (const CVelResType& t : tree.types) {
    if (!fits(t.key) || t.names.size() > 0xFFFF) return false;
    for (const CVelResName& n : t.names)
      if (!fits(n.key) || n.languages.size() > 0xFFFF) return false;
  }
  return true;
}

// Runs on the sorted tree. Languages compare by id alone, so two entries with one language id but
// different code pages still count as duplicates.
bool HasDuplicates(const CVelResTree& sorted) {
  if (HasDuplicateKey(sorted.types)) return true;
  for (const CVelResType& t : sorted.types) {
    if (HasDuplicateKey(t.names)) return true;
    for (const CVelResName& n : t.names)
      for (size_t i = 1; i < n.languages.size(); ++i)
        if (n.languages[i - 1].language == n.languages[i].language) return true;
  }
  return false;
}

// The resource section's bytes for a section at rva: directories, data entries, names, data.
class CVelResourceSectionBuilder {
 public:
  // rva is where the section will be loaded. Data entries store absolute RVAs, so the builder
  // needs it before writing.
  CVelResourceSectionBuilder(const CVelResTree& sorted, uint32_t rva) : tree_(sorted), rva_(rva) {}

  // Measure fixes every region's offset before anything is written. The total must keep rva_ plus
  // any offset within 32 bits, because data RVAs are stored in 32 bits. The buffer is zero-filled,
  // so padding and unwritten header fields stay zero.
  bool Build(std::vector<uint8_t>& out) {
    Measure();
    if (total_ > 0xFFFFFFFFull - rva_) return false;
    out.assign(size_t(total_), 0);
    out_ = &out;
    WriteTree();
    return true;
  }

 private:
  static uint64_t DirSize(size_t entries) { return 16 + 8 * uint64_t(entries); }

  // The layout is all directory tables, then 16-byte data entries, then name strings, then data
  // from an 8-aligned start, each block padded to 8. One type named LUA with one id name holding 5
  // bytes gives directories 24 + 24 + 24 = 72, entries 72 to 88, the string 88 to 96, and data 96
  // to 104.
  void Measure() {
    uint64_t dirs = DirSize(tree_.types.size());
    uint64_t leaves = 0, strings = 0, data = 0;
    auto addKey = [&strings](const CVelResKey& k) { if (k.named) strings += 2 + 2 * uint64_t(k.name.size()); };
    for (const CVelResType& t : tree_.types) {
      addKey(t.key);
      dirs += DirSize(t.names.size());
      for (const CVelResName& n : t.names) {
        addKey(n.key);
        dirs += DirSize(n.languages.size());
        leaves += n.languages.size();
        for (const CVelResLanguage& l : n.languages) data += AlignUp(l.data.size(), 8);
      }
    }
    entriesAt_ = dirs;
    stringsAt_ = entriesAt_ + 16 * leaves;
    dataAt_ = AlignUp(stringsAt_ + strings, 8);
    total_ = dataAt_ + data;
  }

  // Offsets are handed out in the order Measure counted them, so every write lands inside the
  // buffer. The root is at 0, then every type's name directory, then language directories in type
  // and name order.
  void WriteTree() {
    uint64_t dirNext = DirSize(tree_.types.size());
    uint64_t entryNext = entriesAt_, stringNext = stringsAt_, dataNext = dataAt_;
    WriteDirectoryHeader(0, tree_.types);
    // Breadth first: type directories, then name directories, then the data.
    std::vector<uint64_t> typeDirs;
    for (size_t t = 0; t < tree_.types.size(); ++t) {
      // typeDirs[t] is the directory of type t's names; the root entry points at it with the high
      // bit set to mark a subdirectory.
      typeDirs.push_back(dirNext);
      WriteEntry(0, t, tree_.types[t].key, dirNext | kHighBit, stringNext);
      dirNext += DirSize(tree_.types[t].names.size());
    }
    for (size_t t = 0; t < tree_.types.size(); ++t) {
      const CVelResType& type = tree_.types[t];
      WriteDirectoryHeader(typeDirs[t], type.names);
      for (size_t n = 0; n < type.names.size(); ++n) {
        const CVelResName& name = type.names[n];
        WriteEntry(typeDirs[t], n, name.key, dirNext | kHighBit, stringNext);
        // Each language directory is written right away and takes the next directory slot, which
        // is why all name directories were reserved in the loop before this one.
        WriteLanguageDirectory(dirNext, name, entryNext, dataNext);
        dirNext += DirSize(name.languages.size());
      }
    }
  }

  // Language keys are numeric only, so the named count at 12 stays zero from the fill and only the
  // id count is written.
  void WriteLanguageDirectory(uint64_t at, const CVelResName& name, uint64_t& entryNext, uint64_t& dataNext) {
    uint8_t* dir = out_->data() + at;
    VelPut16(dir + 14, uint32_t(name.languages.size()));
    for (size_t i = 0; i < name.languages.size(); ++i) {
      const CVelResLanguage& l = name.languages[i];
      VelPut32(dir + 16 + 8 * i, l.language);
      // The offset field points at the data entry without the high bit, which marks it as a leaf.
      VelPut32(dir + 16 + 8 * i + 4, uint32_t(entryNext));
      uint8_t* entry = out_->data() + entryNext;
      // The data entry holds an RVA, not a section offset: with the section at 0x5000 and data at
      // 96, it stores 0x5060.
      VelPut32(entry, uint32_t(rva_ + dataNext));
      VelPut32(entry + 4, uint32_t(l.data.size()));
      VelPut32(entry + 8, l.codePage);
      std::copy(l.data.begin(), l.data.end(), out_->begin() + ptrdiff_t(dataNext));
      entryNext += 16;
      dataNext += AlignUp(l.data.size(), 8);
    }
  }

  template <class T>
  void WriteDirectoryHeader(uint64_t at, const std::vector<T>& items) {
    size_t named = 0;
    for (const T& item : items) named += item.key.named ? 1 : 0;
    VelPut16(out_->data() + at + 12, uint32_t(named));
    VelPut16(out_->data() + at + 14, uint32_t(items.size() - named));
  }

  void WriteEntry(uint64_t dir, size_t index, const CVelResKey& key, uint64_t target, uint64_t& stringNext) {
    uint8_t* entry = out_->data() + dir + 16 + 8 * index;
    if (key.named) {
      // Strings are appended in the order entries are written. The name offset is relative to the
      // section start and carries the high bit to mark a string.
      VelPut32(entry, uint32_t(stringNext) | kHighBit);
      uint8_t* s = out_->data() + stringNext;
      VelPut16(s, uint32_t(key.name.size()));
      for (size_t i = 0; i < key.name.size(); ++i) VelPut16(s + 2 + 2 * i, uint16_t(key.name[i]));
      stringNext += 2 + 2 * uint64_t(key.name.size());
    } else {
      // An id's high bit is masked off, so an id can never be read as a name offset.
      VelPut32(entry, key.id & ~kHighBit);
    }
    VelPut32(entry + 4, uint32_t(target));
  }

  const CVelResTree& tree_;
  uint32_t rva_;
  std::vector<uint8_t>* out_ = nullptr;
  uint64_t entriesAt_ = 0, stringsAt_ = 0, dataAt_ = 0, total_ = 0;
};

CVelPeResult Fail(VelPeStatus status, uint64_t offset) { return CVelPeResult{status, offset}; }

// Where the sections' raw data ends (at least the headers' end).
uint64_t RawEnd(const CVelPeImage& image) {
  // The section table's end counts too, so headers running past SizeOfHeaders still end before the
  // raw data.
  uint64_t end = std::max<uint64_t>(image.sizeOfHeaders,
                                    image.sectionTableOffset + image.sections.size() * kSectionEntrySize);
  for (const CVelPeSection& s : image.sections)
    if (s.rawSize) end = std::max<uint64_t>(end, uint64_t(s.rawPointer) + s.rawSize);
  return end;
}

// A section with no VirtualSize is taken to span its raw size in memory.
uint64_t VirtualEnd(const CVelPeSection& s) { return uint64_t(s.virtualAddress) + (s.virtualSize ? s.virtualSize : s.rawSize); }

// The index of the section holding the resource directory when it can be rebuilt in place (the
// last section in memory and in the file), else -1.
long ReplaceableSection(const CVelPeImage& image, uint32_t rva, uint64_t rawEnd) {
  // Without a resource directory or any sections, a new section is appended.
  if (rva == 0 || image.sections.empty()) return -1;
  size_t last = 0;
  // The last section is the one with the highest virtual address, whatever its place in the table.
  for (size_t i = 1; i < image.sections.size(); ++i)
    if (image.sections[i].virtualAddress > image.sections[last].virtualAddress) last = i;
  const CVelPeSection& s = image.sections[last];
  if (rva < s.virtualAddress || rva >= VirtualEnd(s)) return -1;
  // Its raw data must end the file, or rebuilding it in place would overwrite or drop a later
  // section's bytes. A section with no raw data has nothing to overwrite.
  if (s.rawSize && uint64_t(s.rawPointer) + s.rawSize != rawEnd) return -1;
  // Its raw data must lie after the headers the writer patches.
  const uint64_t headersEnd = std::max<uint64_t>(image.sizeOfHeaders,
                                                 image.sectionTableOffset + image.sections.size() * kSectionEntrySize);
  if (s.rawSize && s.rawPointer < headersEnd) return -1;
  return long(last);
}

// The offset of a section entry whose addresses overlap another's, or 0 when none do.
size_t OverlappingSection(const CVelPeImage& image) {
  // Sorts a copy by address, so each section needs checking only against the next.
  std::vector<CVelPeSection> byAddress = image.sections;
  std::sort(byAddress.begin(), byAddress.end(),
            [](const CVelPeSection& a, const CVelPeSection& b) { return a.virtualAddress < b.virtualAddress; });
  for (size_t i = 1; i < byAddress.size(); ++i)
    if (VirtualEnd(byAddress[i - 1]) > byAddress[i].virtualAddress) return byAddress[i].headerOffset;
  return 0;
}

bool HeaderRoomForOneMore(const uint8_t* file, const CVelPeImage& image) {
  // The new entry goes right after the last one and must end before SizeOfHeaders and before any
  // section's raw data.
  const uint64_t at = image.sectionTableOffset + image.sections.size() * kSectionEntrySize;
  uint64_t limit = image.sizeOfHeaders;
  for (const CVelPeSection& s : image.sections)
    if (s.rawSize) limit = std::min<uint64_t>(limit, s.rawPointer);
  if (at + kSectionEntrySize > limit) return false;
  for (size_t i = 0; i < kSectionEntrySize; ++i)
    if (file[at + i] != 0) return false;  // bound imports or other data live there
  return true;
}

}  // namespace

// Names fold to upper case before sorting, so 'lua' and 'LUA' become one key, which HasDuplicates
// then reports.
CVelResTree VelSortedResTree(const CVelResTree& tree) {
  CVelResTree sorted = tree;
  for (CVelResType& t : sorted.types) {
    FoldKey(t.key);
    for (CVelResName& n : t.names) FoldKey(n.key);
  }
  SortByKey(sorted.types);
  for (CVelResType& t : sorted.types) {
    SortByKey(t.names);
    for (CVelResName& n : t.names)
      std::stable_sort(n.languages.begin(), n.languages.end(),
                       [](const CVelResLanguage& a, const CVelResLanguage& b) { return a.language < b.language; });
  }
  return sorted;
}

// Sums the file as little-endian 16-bit words, folding the carry back each step and skipping the
// two words of the checksum field. An odd last byte counts alone, and the file size is added at
// the end.
uint32_t VelPeChecksum(const uint8_t* file, size_t size, size_t checksumOffset) {
  uint64_t sum = 0;
  for (size_t i = 0; i < size; i += 2) {
    if (i == checksumOffset || i == checksumOffset + 2) continue;
    const uint32_t word = i + 1 < size ? VelLe16(file + i) : file[i];
    sum += word;
    sum = (sum & 0xffff) + (sum >> 16);
  }
  sum = (sum & 0xffff) + (sum >> 16);
  return uint32_t(sum + size);
}

CVelPeResult VelWritePeResources(const uint8_t* file, size_t size, const CVelResTree& tree, std::vector<uint8_t>& out) {
  out.clear();
  CVelPeImage image;
  CVelPeResult r = VelParsePeImage(file, size, image);
  if (!r) return r;
  // The resource entry is index 2, so at least three directories are needed. The certificate entry
  // reads as 0, 0 when the file has fewer than five.
  if (image.dataDirCount <= kResourceDirectory) return Fail(VelPeStatus::NoDataDirectory, image.dataDirOffset);
  uint32_t certRva = 0, certSize = 0, rsrcRva = 0, rsrcSize = 0;
  image.DataDirectory(file, kCertificateDirectory, certRva, certSize);
  // A signature covers the file's bytes, so any rewrite would invalidate it.
  if (certRva || certSize) return Fail(VelPeStatus::CertificatePresent, image.dataDirOffset + 8 * kCertificateDirectory);
  image.DataDirectory(file, kResourceDirectory, rsrcRva, rsrcSize);
  // The output is built only up to the new section's end, so bytes past the sections' raw data
  // would be dropped. Both a short file and trailing data are therefore refused.
  const uint64_t rawEnd = RawEnd(image);
  if (rawEnd > size) return Fail(VelPeStatus::TruncatedHeaders, size);
  if (rawEnd < size) return Fail(VelPeStatus::TrailingData, rawEnd);
  // Checked before any layout, because the new section's address depends on where existing
  // sections end.
  if (const size_t overlap = OverlappingSection(image)) return Fail(VelPeStatus::OverlappingSections, overlap);
  // All checks and the layout use the folded and sorted tree, never the caller's order.
  const CVelResTree sorted = VelSortedResTree(tree);
  if (!FitsFields(sorted)) return Fail(VelPeStatus::FieldLimit, 0);
  if (HasDuplicates(sorted)) return Fail(VelPeStatus::DuplicateKey, 0);

  const long replace = ReplaceableSection(image, rsrcRva, rawEnd);
  CVelPeSection section;
  uint32_t oldInitialized = 0;
  if (replace >= 0) {
    section = image.sections[size_t(replace)];
    // Remembered so SizeOfInitializedData changes by the difference instead of counting the
    // section twice.
    if (section.characteristics & kInitializedData) oldInitialized = section.rawSize;
    // A resource section with no raw data gets a file position after all existing raw data.
    if (!section.rawSize) section.rawPointer = uint32_t(AlignUp(rawEnd, image.fileAlignment));
  } else {
    if (!HeaderRoomForOneMore(file, image))
      return Fail(VelPeStatus::NoSectionHeaderRoom, image.sectionTableOffset + image.sections.size() * kSectionEntrySize);
    // A new section goes after the headers and every section's end in memory, rounded to the
    // section alignment. For example, with alignment 0x1000 and the highest end at 0x5234, its RVA
    // is 0x6000.
    uint64_t virtualEnd = AlignUp(image.sizeOfHeaders, image.sectionAlignment);
    for (const CVelPeSection& s : image.sections) virtualEnd = std::max(virtualEnd, VirtualEnd(s));
    section.headerOffset = image.sectionTableOffset + image.sections.size() * kSectionEntrySize;
    // Clamped to 32 bits here; a clamped address or pointer then fails Build or the size check
    // below.
    section.virtualAddress = uint32_t(std::min<uint64_t>(AlignUp(virtualEnd, image.sectionAlignment), 0xFFFFFFFFu));
    section.rawPointer = uint32_t(std::min<uint64_t>(AlignUp(rawEnd, image.fileAlignment), 0xFFFFFFFFu));
    section.characteristics = kResourceCharacteristics;
  }
  std::vector<uint8_t> content;
  CVelResourceSectionBuilder builder(sorted, section.virtualAddress);
  if (!builder.Build(content)) return Fail(VelPeStatus::TooLarge, 0);
  // The content is at least the 16-byte root directory; its raw size rounds up to the file
  // alignment, so 104 bytes with alignment 0x200 take 0x200.
  const uint64_t rawSize = AlignUp(std::max<size_t>(content.size(), 1), image.fileAlignment);
  // SizeOfImage becomes this section's end in memory, because on both paths the section is last in
  // memory.
  const uint64_t imageEnd = AlignUp(uint64_t(section.virtualAddress) + content.size(), image.sectionAlignment);
  // Every stored offset and size is 32 bits, so both the file end and the image end must fit.
  if (uint64_t(section.rawPointer) + rawSize > 0xFFFFFFFFull || imageEnd > 0xFFFFFFFFull)
    return Fail(VelPeStatus::TooLarge, 0);

  // Everything before the section's raw data is copied. On the replace path this drops the old
  // resource bytes at the file's end, and any gap up to the aligned pointer is zero-filled.
  out.assign(file, file + std::min<uint64_t>(size, section.rawPointer));
  out.resize(section.rawPointer, 0);
  out.insert(out.end(), content.begin(), content.end());
  out.resize(size_t(section.rawPointer + rawSize), 0);

  // The entry is patched in the output, leaving the input untouched. On the replace path its name,
  // address and flags stay as they were.
  uint8_t* entry = out.data() + section.headerOffset;
  if (replace < 0) {
    // The new entry's other fields stay zero, because HeaderRoomForOneMore found those 40 bytes
    // all zero.
    static const char kName[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    std::copy(kName, kName + 8, entry);
    VelPut32(entry + 12, section.virtualAddress);
    VelPut32(entry + 36, section.characteristics);
    // NumberOfSections grows by one.
    VelPut16(out.data() + image.coffOffset + 2, uint32_t(image.sections.size() + 1));
  }
  // The exact size, as linkers write it; the loader rounds it up to the section alignment.
  VelPut32(entry + 8, uint32_t(content.size()));
  // SizeOfRawData, then PointerToRawData.
  VelPut32(entry + 16, uint32_t(rawSize));
  VelPut32(entry + 20, section.rawPointer);

  uint8_t* opt = out.data() + image.optionalOffset;
  // SizeOfInitializedData at offset 8 loses the old section's raw size and gains the new one.
  // Unsigned arithmetic keeps this right when the new size is smaller.
  if (section.characteristics & kInitializedData) VelPut32(opt + 8, VelLe32(opt + 8) - oldInitialized + uint32_t(rawSize));
  VelPut32(opt + 56, uint32_t(imageEnd));
  // The resource data directory now points at the root directory, which is the section's start,
  // with the unpadded size.
  uint8_t* dir = out.data() + image.dataDirOffset + 8 * kResourceDirectory;
  VelPut32(dir, section.virtualAddress);
  VelPut32(dir + 4, uint32_t(content.size()));
  // Computed last, over the final bytes, with its own field skipped.
  VelPut32(out.data() + image.ChecksumOffset(), VelPeChecksum(out.data(), out.size(), image.ChecksumOffset()));
  return CVelPeResult{};
}
