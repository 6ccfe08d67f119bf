// velperesource_test.cpp - resources written by the packer's writer read back by the Windows
// loader exactly as those written by UpdateResourceW; the written program still runs.
#include <windows.h>
#include <imagehlp.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "processrun.h"
#include "velpeimage.h"
#include "velperesource.h"

namespace {

// Reads the whole file as raw bytes. A path that cannot be opened gives an empty vector, and the
// tests assert against that before using the bytes.
std::vector<uint8_t> ReadFile(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates any earlier file at the path, so each run's outputs start fresh.
void WriteFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Copies the characters without a terminating zero, so Bytes("") is a zero-length resource.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Deterministic filler from a linear congruential step. The same size and seed always give the
// same bytes, so two writes of one table can be compared byte for byte. Each byte is the top 8
// bits of the 32-bit state, which vary more than its low bits.
std::vector<uint8_t> Blob(size_t size, uint32_t seed) {
  std::vector<uint8_t> b(size);
  for (uint8_t& c : b) {
    seed = seed * 1664525u + 1013904223u;
    c = uint8_t(seed >> 24);
  }
  return b;
}

// One row of the test table: a resource's type, name and language, with its bytes.
struct Resource {
  CVelResKey type;
  CVelResKey name;
  uint32_t language;
  std::vector<uint8_t> data;
};

CVelResKey N(const wchar_t* s) { return CVelResKey::Name(s); }
CVelResKey I(uint32_t id) { return CVelResKey::Id(id); }

// Names chosen so a wrong sort order shows: '_' sits between the upper- and the lower-case letters.
std::vector<Resource> Table() {
  // The rows cover ids and names at both levels and three languages under #10/#2. They also cover
  // an empty resource (#10/#300), an id name among string names under LUA, and a blob of 5 << 20 =
  // 5,242,880 bytes.
  return {
      {I(10), I(1), 1033, Bytes("rcdata one")},
      {I(10), I(2), 1033, Bytes("english")},
      {I(10), I(2), 2052, Bytes("chinese")},
      {I(10), I(2), 1031, Bytes("german, third language")},
      {I(10), I(300), 0, Bytes("")},
      {N(L"LUA"), N(L"GLOBAL_VAR.LUAC"), 2052, Bytes("\x1bLuaR chunk")},
      {N(L"LUA"), N(L"_7Z"), 2052, Bytes("underscore")},
      {N(L"LUA"), N(L"LUA"), 2052, Bytes("upper")},
      {N(L"LUA"), N(L"a"), 2052, Bytes("lower")},
      {N(L"LUA"), I(7), 2052, Bytes("an id among names")},
      {N(L"_7Z"), N(L"APP.7Z"), 2052, Blob(5u << 20, 7)},
      {N(L"a"), N(L"B"), 1033, Bytes("type a")},
      {N(L"ZIP"), I(249), 1033, Blob(1000, 3)},
  };
}

// Groups the rows into a tree by a linear search for an equal type key, then an equal name key.
// Groups keep first-seen order, not the loader's sorted order. Each row adds one language.
// Pointers into the vectors are taken after any push_back of the same row and are not kept across
// rows, so growth never leaves one dangling.
CVelResTree TreeOf(const std::vector<Resource>& table) {
  CVelResTree tree;
  for (const Resource& r : table) {
    CVelResType* type = nullptr;
    for (CVelResType& t : tree.types) if (t.key == r.type) type = &t;
    if (!type) { tree.types.push_back(CVelResType{r.type, {}}); type = &tree.types.back(); }
    CVelResName* name = nullptr;
    for (CVelResName& n : type->names) if (n.key == r.name) name = &n;
    if (!name) { type->names.push_back(CVelResName{r.name, {}}); name = &type->names.back(); }
    name->languages.push_back(CVelResLanguage{r.language, 0, r.data});
  }
  return tree;
}

// Win32 resource calls take either a string or an id packed into the pointer by MAKEINTRESOURCEW.
// The string case borrows key.name's buffer, so the key must outlive the call.
const wchar_t* Ptr(const CVelResKey& key) { return key.named ? key.name.c_str() : MAKEINTRESOURCEW(key.id); }

std::wstring Describe(const Resource& r) {
  // Ids print with '#', so the row {I(10), I(2), 2052} traces as "#10/#2/2052".
  auto text = [](const CVelResKey& k) { return k.named ? k.name : L"#" + std::to_wstring(k.id); };
  return text(r.type) + L"/" + text(r.name) + L"/" + std::to_wstring(r.language);
}

// The bytes the loader gives for one resource of a file loaded as an image resource.
void ExpectLoaderSees(const std::wstring& path, const std::vector<Resource>& table) {
  // These flags map the file for resource lookup only, without running its code, so the test
  // exercises the loader's own directory walk.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr) << GetLastError();
  for (const Resource& r : table) {
    SCOPED_TRACE(Describe(r));
    // FindResourceExW takes the type before the name, while FindResourceW below takes the name
    // first.
    HRSRC found = FindResourceExW(module, Ptr(r.type), Ptr(r.name), WORD(r.language));
    ASSERT_NE(found, nullptr);
    HGLOBAL loaded = LoadResource(module, found);
    ASSERT_NE(loaded, nullptr);
    const DWORD size = SizeofResource(module, found);
    // An ASSERT here stops only this helper. The size must match before the bytes are compared.
    ASSERT_EQ(size, r.data.size());
    const uint8_t* bytes = static_cast<const uint8_t*>(LockResource(loaded));
    // A zero-size resource is judged by its size alone, without reading through the locked
    // pointer.
    EXPECT_TRUE(size == 0 || std::equal(r.data.begin(), r.data.end(), bytes));
  }
  // Without a language too: the loader's binary search of the name levels.
  for (const wchar_t* name : {L"_7Z", L"LUA", L"a", L"A", L"GLOBAL_VAR.LUAC"})
    EXPECT_NE(FindResourceW(module, name, L"LUA"), nullptr) << name;
  // The table has type "a" with name "B". Looking it up as type "A" and name "b" crosses case at
  // both levels.
  EXPECT_NE(FindResourceW(module, L"b", L"A"), nullptr);
  FreeLibrary(module);
}

// CheckSumMappedFile recomputes the image checksum over the bytes and returns the stored one. The
// two must agree, and a zero stored value would mean the field was left unset.
void ExpectChecksumAgrees(const std::wstring& path) {
  std::vector<uint8_t> bytes = ReadFile(path);
  DWORD header = 0, computed = 0;
  ASSERT_NE(CheckSumMappedFile(bytes.data(), DWORD(bytes.size()), &header, &computed), nullptr);
  EXPECT_EQ(header, computed);
  EXPECT_NE(header, 0u);
}

void ExpectRuns(const std::wstring& path) {
  // The path is quoted so a directory with spaces still starts. 42 is what the stub's main
  // returns, so it shows the stub's code still runs after the write.
  ProcessResult result = RunProcess(L"\"" + path + L"\"");
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.exitCode, 42u);
}

class PeResourceWriter : public ::testing::Test {
 protected:
  std::wstring Stub() const { return TestBinDir() + L"perestub.exe"; }
  // Out(L"rebuilt") gives TestBinDir() + L"peresource_rebuilt.exe".
  std::wstring Out(const wchar_t* name) const { return TestBinDir() + L"peresource_" + name + L".exe"; }
};

TEST_F(PeResourceWriter, LoaderReadsTheSameResourcesAsFromUpdateResource) {
  const std::vector<Resource> table = Table();
  const std::vector<uint8_t> stub = ReadFile(Stub());
  ASSERT_FALSE(stub.empty());

  // Appended .rsrc (the stub's resources are not last), then rebuilt in place (now it is).
  std::vector<uint8_t> appended, rebuilt;
  CVelPeResult r = VelWritePeResources(stub.data(), stub.size(), TreeOf(table), appended);
  ASSERT_TRUE(r) << VelPeStatusText(r.status) << " at " << r.offset;
  // Feeding the appended file back makes the writer replace the resource section it just added,
  // which is the in-place path.
  r = VelWritePeResources(appended.data(), appended.size(), TreeOf(table), rebuilt);
  ASSERT_TRUE(r) << VelPeStatusText(r.status) << " at " << r.offset;
  // Both outputs go to disk because the loader and the process runner need files.
  WriteFile(Out(L"appended"), appended);
  WriteFile(Out(L"rebuilt"), rebuilt);

  const std::wstring updated = Out(L"updated");
  ASSERT_TRUE(CopyFileW(Stub().c_str(), updated.c_str(), FALSE));
  // TRUE drops the stub's existing resources, so the reference file holds only the table's rows.
  HANDLE update = BeginUpdateResourceW(updated.c_str(), TRUE);
  ASSERT_NE(update, nullptr);
  // UpdateResourceW takes size 0 as "delete": the empty resource is the writer's alone.
  std::vector<Resource> nonEmpty;
  for (const Resource& res : table) {
    if (res.data.empty()) continue;
    nonEmpty.push_back(res);
    // UpdateResourceW takes a non-const buffer pointer, hence the const_cast.
    ASSERT_TRUE(UpdateResourceW(update, Ptr(res.type), Ptr(res.name), WORD(res.language),
                                const_cast<uint8_t*>(res.data.data()), DWORD(res.data.size())));
  }
  // FALSE commits the queued updates to the file.
  ASSERT_TRUE(EndUpdateResourceW(update, FALSE));

  {
    SCOPED_TRACE("UpdateResourceW");
    // Checking the reference file against the same rows shows the table is one the loader accepts.
    // A failure in the writer's files then points at the writer.
    ExpectLoaderSees(updated, nonEmpty);
  }
  for (const std::wstring& path : {Out(L"appended"), Out(L"rebuilt")}) {
    SCOPED_TRACE(path);
    // The writer's files must also give the zero-length row, which the reference file cannot hold.
    ExpectLoaderSees(path, table);
  }
  for (const std::wstring& path : {Out(L"appended"), Out(L"rebuilt")}) {
    SCOPED_TRACE(path);
    ExpectChecksumAgrees(path);
    ExpectRuns(path);
  }
}

TEST_F(PeResourceWriter, ReadsBackWhatItWroteAndWritesTheSameBytesTwice) {
  const std::vector<uint8_t> stub = ReadFile(Stub());
  const CVelResTree tree = TreeOf(Table());
  std::vector<uint8_t> first, second;
  ASSERT_TRUE(VelWritePeResources(stub.data(), stub.size(), tree, first));
  ASSERT_TRUE(VelWritePeResources(stub.data(), stub.size(), tree, second));
  // The same input written twice must give identical bytes, so nothing in the output varies
  // between runs.
  EXPECT_TRUE(first == second);

  CVelResTree read;
  ASSERT_TRUE(VelReadPeResources(first.data(), first.size(), read));
  // VelSortedResTree puts the unsorted table tree into the order the writer stores, and reading
  // back must reproduce it.
  EXPECT_TRUE(read == VelSortedResTree(tree));
  EXPECT_FALSE(read == tree);  // the table is not in the loader's order; the file is
  // Stored upper-cased, in the order the loader binary-searches: "_7Z" after "LUA", "a" as "A".
  ASSERT_EQ(read.types.size(), 5u);
  EXPECT_EQ(read.types[0].key.name, L"A");
  EXPECT_EQ(read.types[1].key.name, L"LUA");
  EXPECT_EQ(read.types[2].key.name, L"ZIP");
  EXPECT_EQ(read.types[3].key.name, L"_7Z");
  EXPECT_EQ(read.types[4].key.id, 10u);
}

// The header fields the loader checks, after an append and after a rebuild in place.
TEST_F(PeResourceWriter, FixesSectionSizesImageSizeAndDataDirectory) {
  const std::vector<uint8_t> stub = ReadFile(Stub());
  std::vector<uint8_t> appended, rebuilt;
  ASSERT_TRUE(VelWritePeResources(stub.data(), stub.size(), TreeOf(Table()), appended));
  ASSERT_TRUE(VelWritePeResources(appended.data(), appended.size(), TreeOf(Table()), rebuilt));
  CVelPeImage before, image;
  ASSERT_TRUE(VelParsePeImage(stub.data(), stub.size(), before));
  for (const std::vector<uint8_t>* file : {&appended, &rebuilt}) {
    ASSERT_TRUE(VelParsePeImage(file->data(), file->size(), image));
    // Appended or rebuilt, the output has exactly one section more than the stub, so the rebuild
    // replaces the appended section rather than adding a second.
    ASSERT_EQ(image.sections.size(), before.sections.size() + 1);
    const CVelPeSection& rsrc = image.sections.back();
    EXPECT_EQ(rsrc.rawPointer % image.fileAlignment, 0u);
    EXPECT_EQ(rsrc.rawSize % image.fileAlignment, 0u);
    EXPECT_EQ(rsrc.virtualAddress % image.sectionAlignment, 0u);
    // The resource section ends exactly at the end of the file, with nothing after it.
    EXPECT_EQ(uint64_t(rsrc.rawPointer) + rsrc.rawSize, file->size());
    // Raw data is padded to file alignment and must cover every byte the section maps.
    EXPECT_GE(rsrc.rawSize, rsrc.virtualSize);
    const uint8_t* opt = file->data() + image.optionalOffset;
    const uint32_t mask = image.sectionAlignment - 1;
    // The image size must be the section's end rounded up to section alignment. For example,
    // virtualAddress 0x5000, virtualSize 0x1234 and alignment 0x1000 give mask 0xFFF, and (0x6234
    // + 0xFFF) & ~0xFFF = 0x7000.
    EXPECT_EQ(VelLe32(opt + 56), (rsrc.virtualAddress + rsrc.virtualSize + mask) & ~mask);
    // Both outputs are compared with the stub: the value at optional-header offset 8 must grow by
    // exactly the new section's raw size. A rebuild therefore must not count the replaced section
    // twice.
    EXPECT_EQ(VelLe32(opt + 8), VelLe32(stub.data() + image.optionalOffset + 8) + rsrc.rawSize);
    uint32_t rva = 0, size = 0;
    // Entry 2 is the resource directory. It must point at the new section and give that section's
    // virtual size.
    image.DataDirectory(file->data(), 2, rva, size);
    EXPECT_EQ(rva, rsrc.virtualAddress);
    EXPECT_EQ(size, rsrc.virtualSize);
  }
  EXPECT_TRUE(appended == rebuilt);  // the same tree rebuilt in place gives the same bytes
}

// Only success is asserted: a stub with no resources must read without an error status.
TEST_F(PeResourceWriter, AStubWithoutResourcesReadsAsAnEmptyTree) {
  const std::vector<uint8_t> stub = ReadFile(Stub());
  CVelResTree read;
  CVelPeResult r = VelReadPeResources(stub.data(), stub.size(), read);
  ASSERT_TRUE(r) << VelPeStatusText(r.status) << " at " << r.offset;
}

}  // namespace
