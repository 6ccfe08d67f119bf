// velperesource.h - a PE file's resource tree (type, name, language, bytes): read from a PE file's
// bytes, and written into a copy of one whose resource section is rebuilt from the tree.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "velchar.h"

// One level's key: a numeric id, or a UTF-16 name.
struct CVelResKey {
  bool named = false;
  uint32_t id = 0;
  VelString name;

  static CVelResKey Id(uint32_t value) { CVelResKey k; k.id = value; return k; }
  static CVelResKey Name(VelString text) { CVelResKey k; k.named = true; k.name = std::move(text); return k; }
  bool operator==(const CVelResKey& o) const { return named == o.named && (named ? name == o.name : id == o.id); }
  bool operator!=(const CVelResKey& o) const { return !(*this == o); }
};

struct CVelResLanguage {
  uint32_t language = 0;
  uint32_t codePage = 0;
  std::vector<uint8_t> data;
  bool operator==(const CVelResLanguage& o) const {
    return language == o.language && codePage == o.codePage && data == o.data;
  }
};

struct CVelResName {
  CVelResKey key;
  std::vector<CVelResLanguage> languages;
  bool operator==(const CVelResName& o) const { return key == o.key && languages == o.languages; }
};

struct CVelResType {
  CVelResKey key;
  std::vector<CVelResName> names;
  bool operator==(const CVelResType& o) const { return key == o.key && names == o.names; }
};

struct CVelResTree {
  std::vector<CVelResType> types;
  bool operator==(const CVelResTree& o) const { return types == o.types; }
  bool operator!=(const CVelResTree& o) const { return !(*this == o); }
};

enum class VelPeStatus {
  Ok,
  TruncatedHeaders,       // the DOS, PE, optional header or section table runs past the end
  NotPe,                  // no MZ / PE signature
  UnknownOptionalHeader,  // neither PE32 nor PE32+, or too short for the fields used
  BadAlignment,           // an alignment not a power of two, or file alignment over 64 KiB or the section's
  NoDataDirectory,        // fewer than the data directories needed (resource, certificate)
  ResourceOutOfFile,      // a resource directory, entry, name or data lies outside the file
  ResourceLoop,           // a directory reached twice (a loop or a shared subtree)
  ResourceBadShape,       // not three levels deep: data above the language level, or a directory at it
  ResourceTooLarge,       // the data read would exceed the file's own size
  CertificatePresent,     // the file is signed: resources are written before signing
  TrailingData,           // bytes after the last section (overlay, symbols) would be lost
  NoSectionHeaderRoom,    // no room in the headers for one more section
  OverlappingSections,    // two sections share addresses: the rebuilt resources could not be found
  FieldLimit,             // a name over 65535 units, or a directory of over 65535 entries
  DuplicateKey,           // the tree names the same type, name or language twice
  TooLarge,               // the rebuilt image would pass 4 GiB
};

// A status plus the file offset where reading failed (0 where no offset applies).
struct CVelPeResult {
  VelPeStatus status = VelPeStatus::Ok;
  uint64_t offset = 0;
  explicit operator bool() const { return status == VelPeStatus::Ok; }
};

const char* VelPeStatusText(VelPeStatus status);

// The resource tree of a PE32 or PE32+ file; an empty tree when it has no resource directory.
CVelPeResult VelReadPeResources(const uint8_t* file, size_t size, CVelResTree& tree);

// The tree as the writer stores it: names upper-cased (ASCII letters; FindResource upper-cases
// the name it looks for and the loader compares unit by unit), and at every level in the order
// the loader's binary search needs: named entries first, by UTF-16 code unit, then ids ascending.
CVelResTree VelSortedResTree(const CVelResTree& tree);

// A new PE file: the input with its resources replaced by the tree. The resource section is
// rebuilt in place when it is the last section, else a new .rsrc section is appended; sizes, the
// resource data directory and the checksum are fixed. Same input, same bytes.
CVelPeResult VelWritePeResources(const uint8_t* file, size_t size, const CVelResTree& tree,
                                 std::vector<uint8_t>& out);

// The PE checksum of a file whose checksum field is at checksumOffset (that field counts as zero).
uint32_t VelPeChecksum(const uint8_t* file, size_t size, size_t checksumOffset);
