// velicon_test.cpp - icons from an .ico file found by the Windows loader at every size in a written
// program; damaged .ico files give a status and the offset of the fault.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "processrun.h"
#include "restestio.h"
#include "velicon.h"
#include "velsvgicon.h"

namespace {

// Appends the value's low 16 bits lowest byte first, so 0x1234 becomes the bytes 0x34, 0x12, the
// little-endian order of the .ico and bitmap headers.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
// Writes the low half before the high half, so all four bytes land lowest first.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// Overwrites four bytes at 'at' in place, lowest first; b must already hold at + 4 bytes. The
// damage cases use it to rewrite directory fields.
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
// Reads back the little-endian value that Put32 and Set32 write; the caller keeps 'at' + 3 inside
// b.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A 32-bit bitmap icon image: header (height doubled for the mask), pixels, an empty AND mask.
std::vector<uint8_t> BitmapImage(int side) {
  // Each AND-mask row takes one bit per pixel, padded to a multiple of 4 bytes. Side 16 gives 4
  // bytes times 16 rows, so 64 bytes; side 48 gives 8 bytes times 48 rows, so 384.
  size_t mask = size_t((side + 31) / 32 * 4 * side);
  std::vector<uint8_t> b;
  // Header fields in order: header size 40, width, height doubled to cover the colour rows and the
  // mask rows, 1 plane, 32 bits, no compression, image size, then four zero words.
  Put32(b, 40);
  Put32(b, uint32_t(side));
  Put32(b, uint32_t(side * 2));
  Put16(b, 1);
  Put16(b, 32);
  Put32(b, 0);
  // Pixel bytes plus mask bytes; side 16 gives 16 * 16 * 4 + 64 = 1088.
  Put32(b, uint32_t(side * side * 4 + int(mask)));
  for (int i = 0; i < 4; ++i) Put32(b, 0);
  // Every pixel gets the same colour with a 0xFF top byte.
  for (int i = 0; i < side * side; ++i) Put32(b, 0xFF2060A0u);
  b.insert(b.end(), mask, 0);
  return b;
}

// Lays out a 6-byte header (0, type 1, count), one 16-byte directory entry per side and then the
// images back to back in the same order.
std::vector<uint8_t> BitmapIco(const std::vector<int>& sides) {
  std::vector<uint8_t> ico;
  Put16(ico, 0);
  Put16(ico, 1);
  Put16(ico, uint32_t(sides.size()));
  std::vector<std::vector<uint8_t>> images;
  // The first image starts after the header and the whole directory; for three sides that is 6 +
  // 48 = 54.
  uint32_t offset = uint32_t(6 + 16 * sides.size());
  for (int side : sides) {
    images.push_back(BitmapImage(side));
    // Width and height bytes go through uint8_t, so a side of 256 would be stored as 0, which is
    // the value FileImage reads as 256.
    ico.push_back(uint8_t(side));
    ico.push_back(uint8_t(side));
    // Colour count and reserved byte, then planes, bit count, the image's length and its offset.
    ico.push_back(0);
    ico.push_back(0);
    Put16(ico, 1);
    Put16(ico, 32);
    Put32(ico, uint32_t(images.back().size()));
    Put32(ico, offset);
    // Advancing by each image's length keeps the offsets matching the concatenation done below.
    offset += uint32_t(images.back().size());
  }
  for (const std::vector<uint8_t>& image : images) ico.insert(ico.end(), image.begin(), image.end());
  return ico;
}

// The icon file's image that the directory gives this side, by its width byte (0 is 256).
std::vector<uint8_t> FileImage(const std::vector<uint8_t>& ico, int side) {
  // The image count is the word at bytes 4 and 5, and entry i starts at 6 + 16 * i.
  for (size_t i = 0; i < size_t(ico[4] | ico[5] << 8); ++i) {
    size_t at = 6 + 16 * i;
    // The first entry with a matching width wins, so a later entry with the same side is never
    // returned.
    if ((ico[at] == 0 ? 256 : ico[at]) == side) {
      // Length sits at entry + 8 and offset at entry + 12, as BitmapIco writes them.
      uint32_t length = Get32(ico, at + 8), offset = Get32(ico, at + 12);
      return std::vector<uint8_t>(ico.begin() + offset, ico.begin() + offset + length);
    }
  }
  // No entry of that side gives an empty image, which then fails the comparison with a found
  // resource.
  return {};
}

// Converts the .ico into resources under group 128, writes them into a stub and loads it as data.
// For each side it then checks three things: the loader picks an image, that image is byte for
// byte the file's image of that side, and the icon it builds has that width.
void ExpectLoaderFindsEverySide(const std::vector<uint8_t>& ico, const std::vector<int>& sides, const wchar_t* name) {
  CVelResTree tree;
  // Group 128 is the name that every lookup below asks for; on failure the status text and fault
  // offset are printed.
  CVelIconResult r = VelAddIconResources(ico.data(), ico.size(), 128, 0, tree);
  ASSERT_TRUE(r) << VelIconStatusText(r.status) << " at " << r.offset;
  ASSERT_TRUE(WriteStubWith(tree, name));
  const std::wstring path = TestBinDir() + name;
  // A data-file load maps only the resources and runs nothing, which is enough for the icon
  // functions to search them.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  // The group resource (type 14) holds the directory that LookupIconIdFromDirectoryEx scans.
  std::vector<uint8_t> group = ResourceBytes(module, MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(128));
  ASSERT_FALSE(group.empty());
  for (int side : sides) {
    SCOPED_TRACE(side);
    // TRUE asks for an icon rather than a cursor; the result is the id of the best image of type 3
    // for this side, or 0.
    int id = LookupIconIdFromDirectoryEx(group.data(), TRUE, side, side, LR_DEFAULTCOLOR);
    ASSERT_NE(id, 0);
    // The stored image must equal the file's image for that side, so the images must be copied
    // unchanged.
    EXPECT_EQ(ResourceBytes(module, MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(id)), FileImage(ico, side));
    HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(128), IMAGE_ICON, side, side, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap = {};
    // An icon without a colour bitmap is measured by its mask instead, whose width is the same.
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
    EXPECT_EQ(bitmap.bmWidth, side);
    // GetIconInfo creates bitmaps that the caller must delete; skipping this would leak GDI
    // objects for each side.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
  // LoadIconW at the system size must find the group as well.
  EXPECT_NE(LoadIconW(module, MAKEINTRESOURCEW(128)), nullptr);
  FreeLibrary(module);
}

// Uses the build's own setup.ico; each of the four listed sides must be found in it.
TEST(IconResources, TheLoaderFindsThePngIconOfTheBuildAtEverySide) {
  std::vector<uint8_t> ico = ReadBytes(TestBinDir() + L"setup.ico");
  ASSERT_FALSE(ico.empty());
  ExpectLoaderFindsEverySide(ico, {16, 24, 32, 48}, L"resiconpng.exe");
}

// After the bitmap icons are added, the written stub must still start and return 42.
TEST(IconResources, TheLoaderFindsBitmapImagesAndTheProgramStillRuns) {
  ExpectLoaderFindsEverySide(BitmapIco({16, 32, 48}), {16, 32, 48}, L"resiconbmp.exe");
  ProcessResult run = RunProcess(L"\"" + TestBinDir() + L"resiconbmp.exe\"");
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 42u);
}

// The colour bitmap's pixels of a loaded icon, top-down BGRA.
std::vector<uint32_t> IconPixels(HICON icon, int side) {
  ICONINFO info = {};
  if (!GetIconInfo(icon, &info)) return {};
  std::vector<uint32_t> pixels(size_t(side) * size_t(side));
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = side;
  // A negative height asks GetDIBits for top-down rows, so pixel (x, y) is at index y * side + x.
  bi.bmiHeader.biHeight = -side;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  HDC dc = GetDC(nullptr);
  // GetDIBits returns the number of rows copied; without a colour bitmap, rows stays 0.
  int rows = info.hbmColor ? GetDIBits(dc, info.hbmColor, 0, UINT(side), pixels.data(), &bi, DIB_RGB_COLORS) : 0;
  ReleaseDC(nullptr, dc);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  // A partial read gives an empty vector, so the caller's size check fails rather than reading
  // zero pixels.
  return rows == side ? pixels : std::vector<uint32_t>();
}

TEST(IconResources, AnSvgMarkBecomesAnIconTheLoaderFindsAtEverySide) {
  // Twice as wide as high: fitted into the square it leaves a transparent band above and below.
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                          "<rect width='20' height='10' fill='#ff0000'/></svg>";
  CVelSvgIconResult made = VelIconFromSvg(svg);
  ASSERT_TRUE(made.ok) << made.message;
  // Converting the same text twice must give the same bytes.
  EXPECT_EQ(VelIconFromSvg(svg).ico, made.ico);
  // Side 256 is written with a directory width byte of 0, which FileImage maps back to 256.
  ExpectLoaderFindsEverySide(made.ico, {16, 24, 32, 48, 256}, L"resiconsvg.exe");

  HMODULE module = LoadLibraryExW((TestBinDir() + L"resiconsvg.exe").c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(128), IMAGE_ICON, 32, 32, 0));
  ASSERT_NE(icon, nullptr);
  std::vector<uint32_t> pixels = IconPixels(icon, 32);
  DestroyIcon(icon);
  FreeLibrary(module);
  ASSERT_EQ(pixels.size(), 32u * 32u);
  // A 20 by 10 mark scaled to 32 wide is 16 rows high, which leaves about 8 rows of band above and
  // below. Row 2 and row 29 fall in those bands, and row 16 falls in the mark.
  EXPECT_EQ(pixels[2 * 32 + 16] >> 24, 0u);            // above the mark: transparent
  // Read as a uint32 from BGRA bytes, 0xFFFF0000 means alpha 0xFF, red 0xFF, green 0 and blue 0.
  EXPECT_EQ(pixels[16 * 32 + 16], 0xFFFF0000u);        // its middle: opaque red
  EXPECT_EQ(pixels[29 * 32 + 16] >> 24, 0u);           // below it
}

// Empty text, text that is not SVG, an svg without size or content and an svg holding only an
// empty group must each fail with a message and no icon bytes.
TEST(IconResources, AnSvgWithNothingToDrawIsRefused) {
  for (const char* svg : {"", "not a picture", "<svg xmlns='http://www.w3.org/2000/svg'></svg>",
                          "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><g/></svg>"}) {
    CVelSvgIconResult made = VelIconFromSvg(svg);
    EXPECT_FALSE(made.ok) << svg;
    EXPECT_FALSE(made.message.empty()) << svg;
    EXPECT_TRUE(made.ico.empty()) << svg;
  }
}

// Starts from an old icon (type 3, name 9) and a type-10 resource; the old icon must give way to
// the new images.
TEST(IconResources, ReplacesTheIconsTheTreeHad) {
  CVelResTree tree;
  tree.types.push_back(CVelResType{CVelResKey::Id(3), {CVelResName{CVelResKey::Id(9), {CVelResLanguage{0, 0, {1}}}}}});
  tree.types.push_back(CVelResType{CVelResKey::Id(10), {CVelResName{CVelResKey::Id(1), {CVelResLanguage{0, 0, {2}}}}}});
  std::vector<uint8_t> ico = BitmapIco({16, 32});
  ASSERT_TRUE(VelAddIconResources(ico.data(), ico.size(), 128, 1033, tree));
  // Two old types plus the new group make three.
  ASSERT_EQ(tree.types.size(), 3u);
  EXPECT_EQ(tree.types[0].key, CVelResKey::Id(10));
  // Only the two new images remain under this type, ids 1 and 2, so the old name 9 is gone.
  ASSERT_EQ(tree.types[1].names.size(), 2u);
  EXPECT_EQ(tree.types[1].names[0].key, CVelResKey::Id(1));
  EXPECT_EQ(tree.types[1].names[1].languages[0].language, 1033u);
  // GRPICONDIR, then 14-byte entries: the file's first twelve bytes and the resource id.
  const std::vector<uint8_t>& group = tree.types[2].names[0].languages[0].data;
  // The 6-byte group header plus two 14-byte entries gives 34 bytes.
  ASSERT_EQ(group.size(), 6u + 2 * 14);
  EXPECT_TRUE(std::equal(ico.begin(), ico.begin() + 6, group.begin()));
  for (size_t i = 0; i < 2; ++i) {
    // Each group entry repeats the first 12 bytes of the file's 16-byte entry; the file's 4-byte
    // offset is replaced by a 2-byte id.
    EXPECT_TRUE(std::equal(ico.begin() + 6 + long(16 * i), ico.begin() + 18 + long(16 * i), group.begin() + 6 + long(14 * i)));
    // Ids count from 1 in file order; the id is stored little-endian, so its high byte is 0.
    EXPECT_EQ(group[18 + 14 * i], i + 1);
    EXPECT_EQ(group[19 + 14 * i], 0);
  }
}

TEST(IconResources, DamagedFilesGiveAStatusAndTheOffset) {
  const std::vector<uint8_t> good = BitmapIco({16, 32});
  // The second image's offset, read from the offset field of the second directory entry (6 + 16 +
  // 12).
  const uint32_t second = Get32(good, 6 + 16 + 12);
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    VelIconStatus status;
    uint64_t offset;
  } cases[] = {
      {"five bytes", [](std::vector<uint8_t>& b) { b.resize(5); }, VelIconStatus::Truncated, 5},
      {"reserved word", [](std::vector<uint8_t>& b) { b[0] = 1; }, VelIconStatus::NotIcon, 0},
      {"a cursor", [](std::vector<uint8_t>& b) { b[2] = 2; }, VelIconStatus::NotIcon, 2},
      {"no images", [](std::vector<uint8_t>& b) { b[4] = 0; }, VelIconStatus::NoImages, 4},
      {"directory cut", [](std::vector<uint8_t>& b) { b.resize(30); }, VelIconStatus::Truncated, 30},
      {"empty image", [](std::vector<uint8_t>& b) { Set32(b, 6 + 8, 0); }, VelIconStatus::ImageOutOfFile, 6},
      {"image past the end", [](std::vector<uint8_t>& b) { Set32(b, 22 + 8, Get32(b, 22 + 8) + 1); },
       VelIconStatus::ImageOutOfFile, 22},
      {"offset past the end", [](std::vector<uint8_t>& b) { Set32(b, 22 + 12, uint32_t(b.size() + 1)); },
       VelIconStatus::ImageOutOfFile, 22},
      {"offset and size wrap", [](std::vector<uint8_t>& b) { Set32(b, 22 + 12, 0xFFFFFFF0u); Set32(b, 22 + 8, 0x20); },
       VelIconStatus::ImageOutOfFile, 22},
      {"unknown image header", [second](std::vector<uint8_t>& b) { b[second] = 12; }, VelIconStatus::BadImage, second},
      {"two planes", [second](std::vector<uint8_t>& b) { b[second + 12] = 2; }, VelIconStatus::BadImage, second},
  };
  // The expected offsets trace the reader. The header needs 6 bytes, so 5 bytes are cut at 5; two
  // entries need 6 + 32 = 38 bytes, so a 30-byte file is cut at 30. The entries start at 6 and 22.
  // In the wrap case, 0xFFFFFFF0 + 0x20 overflows 32 bits and must be refused, not wrapped to
  // 0x10.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> ico = good;
    c.damage(ico);
    CVelResTree tree;
    tree.types.push_back(CVelResType{CVelResKey::Id(3), {CVelResName{CVelResKey::Id(9), {CVelResLanguage{0, 0, {1}}}}}});
    // A failing call must leave the tree exactly as it was.
    const CVelResTree before = tree;
    CVelIconResult r = VelAddIconResources(ico.data(), ico.size(), 128, 0, tree);
    EXPECT_EQ(r.status, c.status) << VelIconStatusText(r.status);
    EXPECT_EQ(r.offset, c.offset);
    EXPECT_TRUE(tree == before);
  }
}

}  // namespace
