// velperesourcereader.cpp - reads a PE file's resource directory (data directory 2) into a tree,
// every offset checked against the file.
#include <set>

#include "velpeimage.h"

namespace {

// Set in an entry's name field for a string name, and in its offset field for a subdirectory.
constexpr uint32_t kHighBit = 0x80000000u;
constexpr uint32_t kResourceDirectory = 2;

// Walks the three levels (type, name, language) from the resource base. Every offset it reads is
// relative to base_, the file offset of the resource directory, and is checked against available_,
// the section bytes left from there. visited_ and copied_ span the whole walk, so one reader
// serves one tree.
class CVelResourceReader {
 public:
  CVelResourceReader(const uint8_t* file, size_t size, const CVelPeImage& image, size_t base, size_t available)
      : file_(file), size_(size), image_(image), base_(base), available_(available) {}

  // Starts at the root directory, offset 0. On the first failure the loop stops, but the partly
  // read type is still pushed; the caller discards the tree on error.
  CVelPeResult ReadTypes(CVelResTree& tree) {
    std::vector<Entry> entries;
    CVelPeResult r = ReadDirectory(0, entries);
    for (size_t i = 0; r && i < entries.size(); ++i) {
      CVelResType type;
      type.key = entries[i].key;
      r = ReadNames(entries[i], type);
      tree.types.push_back(std::move(type));
    }
    return r;
  }

 private:
  struct Entry {
    CVelResKey key;
    uint32_t target = 0;  // the offset field: high bit set for a subdirectory
    size_t at = 0;        // offset of the entry relative to the resource base
  };

  // Reported offsets are file offsets: the relative position plus the base.
  CVelPeResult Fail(VelPeStatus status, uint64_t relative) const { return CVelPeResult{status, base_ + relative}; }
  // Tests relative first so the subtraction cannot wrap. With available_ 0x100, relative 0xF8 and
  // length 16 fail, since only 8 bytes remain.
  bool Fits(uint64_t relative, uint64_t length) const { return relative <= available_ && length <= available_ - relative; }

  CVelPeResult ReadNames(const Entry& typeEntry, CVelResType& type) {
    std::vector<Entry> entries;
    CVelPeResult r = ReadSubdirectory(typeEntry, entries);
    for (size_t i = 0; r && i < entries.size(); ++i) {
      CVelResName name;
      name.key = entries[i].key;
      r = ReadLanguages(entries[i], name);
      type.names.push_back(std::move(name));
    }
    return r;
  }

  CVelPeResult ReadLanguages(const Entry& nameEntry, CVelResName& name) {
    std::vector<Entry> entries;
    CVelPeResult r = ReadSubdirectory(nameEntry, entries);
    for (size_t i = 0; r && i < entries.size(); ++i) {
      // The language level is keyed by numeric ids only, so a named entry here is refused.
      if (entries[i].key.named) return Fail(VelPeStatus::ResourceBadShape, entries[i].at);
      CVelResLanguage language;
      language.language = entries[i].key.id;
      r = ReadData(entries[i], language);
      name.languages.push_back(std::move(language));
    }
    return r;
  }

  CVelPeResult ReadSubdirectory(const Entry& parent, std::vector<Entry>& entries) {
    // A type or name entry must lead to a directory; one pointing straight at data breaks the
    // three-level shape.
    if (!(parent.target & kHighBit)) return Fail(VelPeStatus::ResourceBadShape, parent.at);
    return ReadDirectory(parent.target & ~kHighBit, entries);
  }

  CVelPeResult ReadDirectory(uint32_t relative, std::vector<Entry>& entries) {
    // Any directory offset seen before is refused. This stops both cycles and two parents sharing
    // one subtree, so each directory is read once and the walk ends.
    if (!visited_.insert(relative).second) return Fail(VelPeStatus::ResourceLoop, relative);
    if (!Fits(relative, 16)) return Fail(VelPeStatus::ResourceOutOfFile, relative);
    const uint8_t* dir = file_ + base_ + relative;
    // Named entries (count at 12) and id entries (count at 14) together, each 8 bytes after the
    // 16-byte header.
    const size_t count = size_t(VelLe16(dir + 12)) + VelLe16(dir + 14);
    if (!Fits(uint64_t(relative) + 16, uint64_t(count) * 8)) return Fail(VelPeStatus::ResourceOutOfFile, relative);
    entries.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      Entry e;
      e.at = relative + 16 + 8 * i;
      const uint8_t* p = file_ + base_ + e.at;
      const uint32_t nameField = VelLe32(p);
      e.target = VelLe32(p + 4);
      if (nameField & kHighBit) {
        // A name's offset is relative to the resource base, like directory offsets.
        CVelPeResult r = ReadName(nameField & ~kHighBit, e.key);
        if (!r) return r;
      } else {
        e.key = CVelResKey::Id(nameField);
      }
      entries.push_back(std::move(e));
    }
    return CVelPeResult{};
  }

  CVelPeResult ReadName(uint32_t relative, CVelResKey& key) {
    if (!Fits(relative, 2)) return Fail(VelPeStatus::ResourceOutOfFile, relative);
    const uint8_t* p = file_ + base_ + relative;
    const size_t length = VelLe16(p);
    // The string is a 16-bit unit count followed by that many UTF-16 units, with no terminator.
    if (!Fits(uint64_t(relative) + 2, uint64_t(length) * 2)) return Fail(VelPeStatus::ResourceOutOfFile, relative);
    VelString text(length, VelChar(0));
    for (size_t i = 0; i < length; ++i) text[i] = VelChar(VelLe16(p + 2 + 2 * i));
    key = CVelResKey::Name(std::move(text));
    return CVelPeResult{};
  }

  CVelPeResult ReadData(const Entry& entry, CVelResLanguage& language) {
    if (entry.target & kHighBit) return Fail(VelPeStatus::ResourceBadShape, entry.at);
    // A 16-byte data entry: data RVA, size, code page, reserved.
    if (!Fits(entry.target, 16)) return Fail(VelPeStatus::ResourceOutOfFile, entry.target);
    const uint8_t* p = file_ + base_ + entry.target;
    const uint32_t rva = VelLe32(p);
    const uint32_t size = VelLe32(p + 4);
    language.codePage = VelLe32(p + 8);
    // Empty data is kept as an empty leaf without mapping its RVA, so any RVA is accepted there.
    if (size == 0) return CVelPeResult{};
    size_t offset = 0, available = 0;
    // The data RVA is an image address, not relative to the resource base, so it is mapped through
    // the sections and may lie in a different section from the directory.
    if (!image_.FileOffsetOf(rva, size_, offset, available) || size > available)
      return Fail(VelPeStatus::ResourceOutOfFile, entry.target);
    // Entries may share data; the copies together stay within the file's size.
    if (size > size_ - copied_) return Fail(VelPeStatus::ResourceTooLarge, entry.target);
    // For example, in a 1 MiB file two entries naming the same 600 KiB block fail on the second,
    // since only 424 KiB remain.
    copied_ += size;
    language.data.assign(file_ + offset, file_ + offset + size);
    return CVelPeResult{};
  }

  const uint8_t* file_;
  size_t size_;
  const CVelPeImage& image_;
  size_t base_;
  size_t available_;
  size_t copied_ = 0;
  std::set<uint32_t> visited_;
};

}  // namespace

// Headers are parsed first, so every section bound FileOffsetOf uses is checked against size.
CVelPeResult VelReadPeResources(const uint8_t* file, size_t size, CVelResTree& tree) {
  tree = CVelResTree();
  CVelPeImage image;
  CVelPeResult r = VelParsePeImage(file, size, image);
  if (!r) return r;
  uint32_t rva = 0, dirSize = 0;
  image.DataDirectory(file, kResourceDirectory, rva, dirSize);
  // Only a directory entry that is zero in both fields counts as no resources, which is a success
  // with an empty tree.
  if (rva == 0 && dirSize == 0) return CVelPeResult{};
  size_t base = 0, available = 0;
  // available limits the walk to the raw bytes of the section holding the root, so directories,
  // names and data entries must all lie in that one section.
  if (!image.FileOffsetOf(rva, size, base, available))
    return CVelPeResult{VelPeStatus::ResourceOutOfFile, image.dataDirOffset + 8 * kResourceDirectory};
  CVelResourceReader reader(file, size, image, base, available);
  r = reader.ReadTypes(tree);
  // No partial tree is returned on failure.
  if (!r) tree = CVelResTree();
  return r;
}
