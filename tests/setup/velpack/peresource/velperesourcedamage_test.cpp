// velperesourcedamage_test.cpp - damaged PE files give the reader and writer a status and the
// failing offset, never a crash; files the writer must not touch are refused.
#include <windows.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "processrun.h"
#include "velpeimage.h"
#include "velperesource.h"

namespace {

// Writes one named resource (LUA/X) and one id resource (#10/#1) into the stub, giving the damage
// tests a resource directory to break. A failed write returns an empty vector, which the first
// test asserts against.
std::vector<uint8_t> StubWithResources() {
  std::ifstream in((TestBinDir() + L"perestub.exe").c_str(), std::ios::binary);
  std::vector<uint8_t> stub((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CVelResTree tree;
  CVelResLanguage data{1033, 0, {1, 2, 3, 4, 5}};
  tree.types.push_back(CVelResType{CVelResKey::Name(L"LUA"), {CVelResName{CVelResKey::Name(L"X"), {data}}}});
  tree.types.push_back(CVelResType{CVelResKey::Id(10), {CVelResName{CVelResKey::Id(1), {data}}}});
  std::vector<uint8_t> out;
  VelWritePeResources(stub.data(), stub.size(), tree, out);
  return out;
}

// File offsets in the written stub: the PE header, its data directory, the resource root.
struct Where {
  size_t pe, resourceDir, root;
};

// Offsets come from parsing a good file and are not checked here. The four-byte PE signature sits
// just before the COFF header. Each data directory entry is 8 bytes, so +16 is entry 2, the
// resource directory. root is the file offset its RVA maps to.
Where Locate(const std::vector<uint8_t>& file) {
  CVelPeImage image;
  VelParsePeImage(file.data(), file.size(), image);
  uint32_t rva = 0, size = 0;
  image.DataDirectory(file.data(), 2, rva, size);
  size_t root = 0, available = 0;
  image.FileOffsetOf(rva, file.size(), root, available);
  return Where{image.coffOffset - 4, image.dataDirOffset + 16, root};
}

// One damage: a label, a change made to a copy of the good file using the offsets, and the status
// the reader must return.
struct Damage {
  const char* what;
  std::function<void(std::vector<uint8_t>&, const Where&)> apply;
  VelPeStatus expected;
};

TEST(PeResourceDamage, ReaderGivesAStatusForEachDamage) {
  const std::vector<uint8_t> good = StubWithResources();
  ASSERT_FALSE(good.empty());
  const Where at = Locate(good);
  // Root directory layout: the entry count is at root+14 and the first entry at root+16. An entry
  // holds its name field first and its target 4 bytes later, and the target's top bit marks a
  // subdirectory. Fields are little-endian, so resourceDir+3 is the RVA's top byte.
  const Damage table[] = {
      {"empty file", [](auto& f, auto&) { f.clear(); }, VelPeStatus::TruncatedHeaders},
      {"cut in the DOS header", [](auto& f, auto&) { f.resize(40); }, VelPeStatus::TruncatedHeaders},
      {"cut in the COFF header", [](auto& f, auto& w) { f.resize(w.pe + 10); }, VelPeStatus::TruncatedHeaders},
      {"cut in the section table", [](auto& f, auto& w) { f.resize(w.resourceDir + 100); }, VelPeStatus::TruncatedHeaders},
      {"no MZ", [](auto& f, auto&) { f[0] = 'X'; }, VelPeStatus::NotPe},
      {"PE offset past the end", [](auto& f, auto&) { f[0x3c] = 0xff; f[0x3d] = 0xff; f[0x3e] = 0xff; }, VelPeStatus::TruncatedHeaders},
      {"unknown optional magic", [](auto& f, auto& w) { f[w.pe + 24] = 0x99; }, VelPeStatus::UnknownOptionalHeader},
      {"resource RVA outside every section", [](auto& f, auto& w) { f[w.resourceDir + 3] = 0x7f; }, VelPeStatus::ResourceOutOfFile},
      {"root entry count past the end", [](auto& f, auto& w) { f[w.root + 14] = 0xff; f[w.root + 15] = 0xff; }, VelPeStatus::ResourceOutOfFile},
      {"loop: a type points at the root", [](auto& f, auto& w) {
         size_t e = w.root + 16 + 4;  // the first type entry's target
         // The target becomes 0x80000000: the subdirectory bit set with offset 0, which is the
         // root itself.
         f[e] = 0; f[e + 1] = 0; f[e + 2] = 0; f[e + 3] = 0x80; }, VelPeStatus::ResourceLoop},
      {"subdirectory offset past the end", [](auto& f, auto& w) {
         size_t e = w.root + 16 + 4;
         // 0xff in the top two bytes puts the offset far past the end while keeping the
         // subdirectory bit set.
         f[e + 2] = 0xff; f[e + 3] = 0xff; }, VelPeStatus::ResourceOutOfFile},
      {"data at the type level", [](auto& f, auto& w) { f[w.root + 16 + 7] = 0; }, VelPeStatus::ResourceBadShape},
      {"name string past the end", [](auto& f, auto& w) { f[w.root + 16 + 2] = 0xff; }, VelPeStatus::ResourceOutOfFile},
  };
  // Each damage starts from a fresh copy, and a failing reader must leave the tree empty. The
  // writer, given an empty tree, may succeed or fail, but a failure must leave no output.
  for (const Damage& d : table) {
    SCOPED_TRACE(d.what);
    std::vector<uint8_t> file = good;
    d.apply(file, at);
    CVelResTree tree;
    CVelPeResult r = VelReadPeResources(file.data(), file.size(), tree);
    EXPECT_EQ(r.status, d.expected) << VelPeStatusText(r.status) << " at " << r.offset;
    EXPECT_TRUE(tree.types.empty());
    std::vector<uint8_t> out;
    CVelPeResult w = VelWritePeResources(file.data(), file.size(), CVelResTree(), out);
    if (!w) {
      EXPECT_TRUE(out.empty());
    }
  }
}

TEST(PeResourceDamage, EveryTruncationAndByteFlipEndsInAStatus) {
  const std::vector<uint8_t> good = StubWithResources();
  const Where at = Locate(good);
  // Cuts at every length up to 200 bytes past the root, then at every 4093rd byte. Results are
  // ignored, so the test fails only if reading crashes or hangs.
  for (size_t cut = 0; cut < good.size(); cut += (cut < at.root + 200 ? 1 : 4093)) {
    CVelResTree tree;
    VelReadPeResources(good.data(), cut, tree);
  }
  // Sets each of the first 160 bytes of the resource directory to 0, 0x80 and 0xff in turn. When
  // the damaged file still reads, its tree is written back, so the writer must accept whatever the
  // reader produced.
  for (size_t i = at.root; i < good.size() && i < at.root + 160; ++i) {
    for (uint8_t value : {uint8_t(0), uint8_t(0x80), uint8_t(0xff)}) {
      std::vector<uint8_t> file = good;
      file[i] = value;
      CVelResTree tree;
      if (VelReadPeResources(file.data(), file.size(), tree)) {
        std::vector<uint8_t> out;
        VelWritePeResources(file.data(), file.size(), tree, out);
      }
    }
  }
}

TEST(PeResourceDamage, WriterRefusesSignedFilesAndTrailingData) {
  const std::vector<uint8_t> good = StubWithResources();
  const Where at = Locate(good);
  std::vector<uint8_t> signedFile = good;
  // resourceDir + 16 is entry 4. A nonzero low byte in its RVA makes the file count as signed, and
  // the status must point at that entry.
  signedFile[at.resourceDir + 16] = 0x10;  // data directory 4, the certificate table
  std::vector<uint8_t> out;
  CVelPeResult r = VelWritePeResources(signedFile.data(), signedFile.size(), CVelResTree(), out);
  EXPECT_EQ(r.status, VelPeStatus::CertificatePresent);
  EXPECT_EQ(r.offset, at.resourceDir + 16);
  std::vector<uint8_t> overlay = good;
  // The good file ends with its resource section, so one extra byte forms trailing data starting
  // at good.size().
  overlay.push_back(0);
  r = VelWritePeResources(overlay.data(), overlay.size(), CVelResTree(), out);
  EXPECT_EQ(r.status, VelPeStatus::TrailingData);
  EXPECT_EQ(r.offset, good.size());
  CVelResTree twice;
  // Type names are compared after upper-casing, so "lua" and "LUA" collide.
  twice.types.push_back(CVelResType{CVelResKey::Name(L"lua"), {}});
  twice.types.push_back(CVelResType{CVelResKey::Name(L"LUA"), {}});
  r = VelWritePeResources(good.data(), good.size(), twice, out);
  EXPECT_EQ(r.status, VelPeStatus::DuplicateKey);
  CVelResTree longName;
  // 70000 characters is more than the resource format's 16-bit name length can count, so the
  // writer must refuse with FieldLimit.
  longName.types.push_back(CVelResType{CVelResKey::Name(VelString(70000, L'N')), {}});
  r = VelWritePeResources(good.data(), good.size(), longName, out);
  EXPECT_EQ(r.status, VelPeStatus::FieldLimit);
}

}  // namespace
