// imagepixels_test.cpp - decoding PNG, BMP and SVG bytes and the premultiplied pixels made of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagepixels.h"
#include "processrun.h"
#include "testfs.h"

using VelUI::RgbaImage;

static std::string image_bytes(const wchar_t* name) { return ReadTextFile(TestBinDir() + L"velui_images\\" + name); }

static const unsigned char* data_of(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

static std::vector<uint32_t> premultiplied(const RgbaImage& image, uint32_t mask, bool* hasAlpha) {
  std::vector<uint32_t> words(static_cast<size_t>(image.width) * image.height);
  const bool alpha = VelUI::PremultiplyToBgra(image, mask, words.data());
  if (hasAlpha) *hasAlpha = alpha;
  return words;
}

TEST(ImagePixels, HalfTransparentPixelsArePremultiplied) {
  const std::string bytes = image_bytes(L"half.png");
  RgbaImage image;
  ASSERT_TRUE(VelUI::DecodeRaster(data_of(bytes), bytes.size(), image));
  ASSERT_EQ(image.width, 2);
  ASSERT_EQ(image.height, 1);
  bool hasAlpha = false;
  const std::vector<uint32_t> words = premultiplied(image, 0, &hasAlpha);
  // 200·128/255 = 100, 100·128/255 = 50, 50·128/255 = 25 (truncated).
  EXPECT_EQ(words[0], 0x80643219u);
  EXPECT_EQ(words[1], 0xFF0A141Eu) << "opaque pixels are copied";
  EXPECT_TRUE(hasAlpha);
}

TEST(ImagePixels, TheMaskColourBecomesTransparent) {
  const std::string bytes = image_bytes(L"mask.png");
  RgbaImage image;
  ASSERT_TRUE(VelUI::DecodeRaster(data_of(bytes), bytes.size(), image));
  bool hasAlpha = false;
  std::vector<uint32_t> words = premultiplied(image, 0xFFFF00FFu, &hasAlpha);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0xFF010203u);
  EXPECT_TRUE(hasAlpha);
  words = premultiplied(image, 0xFF00FF00u, &hasAlpha);
  EXPECT_EQ(words[0], 0xFFFF00FFu);
  EXPECT_FALSE(hasAlpha) << "all opaque, nothing masked";
}

// Rows converted in one call equal the same pixels converted one by one, wherever the translucent
// or masked pixels fall among the opaque ones (the opaque runs take a faster path).
TEST(ImagePixels, RowsConvertAsTheirPixelsDo) {
  const uint32_t mask = 0xFF102030u;
  const struct {
    size_t length;
    std::vector<size_t> translucent, masked;
  } cases[] = {
      {1, {}, {}},       {3, {}, {}},     {4, {}, {}},         {7, {}, {}},        {16, {}, {}},
      {9, {0}, {}},      {9, {3}, {}},    {9, {4}, {}},        {9, {8}, {}},       {13, {}, {5}},
      {13, {}, {12}},    {17, {1}, {14}}, {33, {4, 5, 6}, {}}, {33, {}, {0, 31}},  {6, {0, 1, 2, 3, 4, 5}, {}},
  };
  for (const auto& c : cases) {
    std::vector<unsigned char> rgba;
    for (size_t i = 0; i < c.length; ++i) {
      const unsigned char v = static_cast<unsigned char>(i * 37);
      rgba.insert(rgba.end(), {v, static_cast<unsigned char>(v ^ 0x5A), static_cast<unsigned char>(255 - v), 255});
    }
    for (size_t i : c.translucent) rgba[i * 4 + 3] = static_cast<unsigned char>(i * 11);
    for (size_t i : c.masked) {
      rgba[i * 4] = 0x10;
      rgba[i * 4 + 1] = 0x20;
      rgba[i * 4 + 2] = 0x30;
    }
    std::vector<uint32_t> row(c.length), one(c.length);
    const bool rowAlpha = VelUI::PremultiplyRowToBgra(rgba.data(), c.length, mask, row.data());
    bool oneAlpha = false;
    for (size_t i = 0; i < c.length; ++i)
      oneAlpha |= VelUI::PremultiplyRowToBgra(&rgba[i * 4], 1, mask, &one[i]);
    EXPECT_EQ(row, one) << "length " << c.length;
    EXPECT_EQ(rowAlpha, oneAlpha) << "length " << c.length;
    EXPECT_EQ(rowAlpha, !c.translucent.empty() || !c.masked.empty()) << "length " << c.length;
  }
}

// The blend of a row is the blend of its pixels one by one, whatever runs of opaque, empty and
// translucent pixels it holds; and one pixel follows the rounding GDI's AlphaBlend uses.
TEST(ImagePixels, RowsBlendAsTheirPixelsDo) {
  const struct {
    uint32_t dst, src, out;
  } pixels[] = {
      {0xFFFFFFFFu, 0x80800000u, 0xFFFF7F7Fu},  // half red over white
      {0xFF123456u, 0xFFABCDEFu, 0xFFABCDEFu},  // opaque: the source
      {0xFF123456u, 0x00000000u, 0xFF123456u},  // empty: the destination
      {0x00000000u, 0x40102030u, 0x40102030u},  // over nothing: the source
      {0x80402010u, 0x80404040u, 0xC0605048u},  // translucent over translucent
  };
  for (const auto& p : pixels) {
    uint32_t d = p.dst;
    VelUI::BlendPremultipliedRow(&d, &p.src, 1);
    EXPECT_EQ(d, p.out) << std::hex << p.src << " over " << p.dst;
  }
  const struct {
    size_t length;
    std::vector<size_t> empty, translucent;
  } cases[] = {
      {1, {}, {}},          {4, {}, {}},        {7, {}, {3}},     {9, {0, 1, 2, 3}, {}},  {9, {4}, {8}},
      {16, {5, 6, 7}, {}}, {17, {}, {0, 16}}, {33, {8}, {9}},  {12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {}},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> src(c.length), dst(c.length);
    for (size_t i = 0; i < c.length; ++i) {
      src[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x0A1B2C);
      dst[i] = static_cast<uint32_t>(0x80604020u + i * 0x01030507u);
    }
    for (size_t i : c.empty) src[i] = 0;
    for (size_t i : c.translucent) src[i] = 0x60303030u + static_cast<uint32_t>(i);
    std::vector<uint32_t> row = dst, one = dst;
    VelUI::BlendPremultipliedRow(row.data(), src.data(), c.length);
    for (size_t i = 0; i < c.length; ++i) VelUI::BlendPremultipliedRow(&one[i], &src[i], 1);
    EXPECT_EQ(row, one) << "length " << c.length;
  }
}

TEST(ImagePixels, BitmapFilesDecodeTopRowFirst) {
  const std::string bytes = image_bytes(L"two.bmp");
  RgbaImage image;
  ASSERT_TRUE(VelUI::DecodeRaster(data_of(bytes), bytes.size(), image));
  bool hasAlpha = true;
  const std::vector<uint32_t> words = premultiplied(image, 0, &hasAlpha);
  EXPECT_EQ(words, (std::vector<uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}));
  EXPECT_FALSE(hasAlpha);
}

TEST(ImagePixels, SvgRendersAtTheScale) {
  const std::string bytes = image_bytes(L"strip.svg");
  struct Case {
    double scale;
    int width, height;
    int redX, greenX, emptyX;
  } cases[] = {{1.0, 84, 14, 7, 21, 50}, {1.25, 105, 17, 8, 26, 60}, {1.5, 126, 21, 10, 31, 80}};
  for (const Case& c : cases) {
    RgbaImage image;
    ASSERT_TRUE(VelUI::RenderSvg(data_of(bytes), bytes.size(), c.scale, image)) << c.scale;
    EXPECT_EQ(image.width, c.width) << c.scale;
    EXPECT_EQ(image.height, c.height) << c.scale;
    bool hasAlpha = false;
    const std::vector<uint32_t> words = premultiplied(image, 0, &hasAlpha);
    const int row = c.height / 2 * c.width;
    EXPECT_EQ(words[row + c.redX], 0xFFFF0000u) << c.scale;
    EXPECT_EQ(words[row + c.greenX], 0xFF00FF00u) << c.scale;
    EXPECT_EQ(words[row + c.emptyX], 0u) << c.scale;
    EXPECT_TRUE(hasAlpha);
  }
}

// A dashed line is drawn in dashes; one whose path is far longer than its pattern is drawn solid
// instead of being cut into dashes for good (the fuzzer's case, a curve out to 1e18, is replayed).
TEST(ImagePixels, DashedStrokesStayDashedWithinTheBound) {
  auto line = [](const char* dashes) {
    return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"10\"><path d=\"M0 5 L40 5\" "
                       "stroke=\"#FF0000\" stroke-width=\"4\" fill=\"none\" stroke-dasharray=\"") + dashes + "\"/></svg>";
  };
  const std::string dashed = line("5,5");
  RgbaImage image;
  ASSERT_TRUE(VelUI::RenderSvg(data_of(dashed), dashed.size(), 1.0, image));
  const std::vector<uint32_t> words = premultiplied(image, 0, nullptr);
  EXPECT_EQ(words[5 * 40 + 2], 0xFFFF0000u) << "in the first dash";
  EXPECT_EQ(words[5 * 40 + 7], 0u) << "in the first gap";
  const std::string endless = line("0.0001,0.0001");  // 400,000 dashes
  ASSERT_TRUE(VelUI::RenderSvg(data_of(endless), endless.size(), 1.0, image));
  EXPECT_EQ(premultiplied(image, 0, nullptr)[5 * 40 + 7], 0xFFFF0000u) << "drawn solid";
}

// A 64 × 64 picture of one red path of the given outline (SVG path data).
static std::string picture(const std::string& path, const char* paint = "fill=\"#FF0000\"") {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\"><path " + std::string(paint) +
         " d=\"" + path + "\"/></svg>";
}

// Path data: "M x y" then count times the step (relative coordinates).
static std::string repeated(const char* start, const char* step, int count) {
  std::string d = start;
  for (int i = 0; i < count; ++i) d += step;
  return d;
}

// The rasterizer's time grows with the square of the edges crossing a row: a picture whose edges
// would keep it busy is refused, one of as many points that crosses each row a few times is drawn.
TEST(ImagePixels, SvgPicturesTooCostlyToRasterizeAreRefused) {
  // 6,400 edges from the top row to the bottom one.
  const std::string zigzag = picture(repeated("M0 0 l", " .01 64 .01-64", 3200));
  // Round joins on a stroke a million pixels wide, far outside the picture: millions of edges.
  const std::string wide = picture(repeated("M0 -9e6 l", " 1 1 1-1", 150),
                                   "fill=\"none\" stroke=\"#FF0000\" stroke-width=\"1e6\" stroke-linejoin=\"round\"");
  // 6,400 points as a staircase down the diagonal: each row crosses a few edges.
  const std::string stairs = picture(repeated("M0 64 L0 0 l", " .02 0 0 .02", 3200) + " z");
  const struct {
    const char* name;
    std::string svg;
    bool drawn;
  } cases[] = {{"zigzag", zigzag, false}, {"wide stroke", wide, false}, {"stairs", stairs, true}};
  for (const auto& c : cases) {
    RgbaImage image;
    EXPECT_EQ(VelUI::RenderSvg(data_of(c.svg), c.svg.size(), 1.0, image), c.drawn) << c.name;
  }
  RgbaImage image;
  ASSERT_TRUE(VelUI::RenderSvg(data_of(stairs), stairs.size(), 2.0, image));
  const std::vector<uint32_t> words = premultiplied(image, 0, nullptr);
  EXPECT_EQ(words[120 * 128 + 10], 0xFFFF0000u) << "below the diagonal";
  EXPECT_EQ(words[10 * 128 + 120], 0u) << "above it";
}

TEST(ImagePixels, BytesThatAreNoImageGiveNone) {
  const std::string broken = image_bytes(L"broken.png");
  const std::string svg = image_bytes(L"strip.svg");
  const std::string huge = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100000\" height=\"100000\"></svg>";
  RgbaImage image;
  EXPECT_FALSE(VelUI::DecodeRaster(data_of(broken), broken.size(), image));
  EXPECT_FALSE(VelUI::DecodeRaster(data_of(svg), svg.size(), image)) << "an SVG is no raster image";
  EXPECT_FALSE(VelUI::DecodeRaster(nullptr, 0, image));
  EXPECT_FALSE(VelUI::RenderSvg(data_of(huge), huge.size(), 1.0, image)) << "refused before allocating";
  const std::string beyond = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1e30\" height=\"1e30\"></svg>";
  EXPECT_FALSE(VelUI::RenderSvg(data_of(beyond), beyond.size(), 1.0, image)) << "beyond any integer";
  EXPECT_FALSE(VelUI::RenderSvg(data_of(svg), svg.size(), 0.0, image));
}

// A JPEG Huffman table may hold 256 codes; the decoder writes past its tables for more, so such
// bytes never reach it (the fuzzer's input: an FF C4 segment with sixteen counts of 0x20).
TEST(ImagePixels, JpegHuffmanTablesOfMoreThan256CodesAreRefused) {
  const std::string head("\xFF\xD8\xFF\xC4\x01\x13\x00", 7);
  struct Case {
    std::string counts;
    bool decodable;
  } cases[] = {
      {std::string(16, '\x10'), true},                              // exactly 256
      {std::string(15, '\x10') + "\x11", false},                     // 257
      {std::string(16, '\x20'), false},                              // 512
  };
  for (const Case& c : cases) {
    const std::string bytes = head + c.counts + std::string(300, '\0');
    EXPECT_EQ(VelUI::RasterBytesDecodable(data_of(bytes), bytes.size()), c.decodable) << c.counts.size();
    RgbaImage image;
    if (!c.decodable) {
      EXPECT_FALSE(VelUI::DecodeRaster(data_of(bytes), bytes.size(), image));
    }
  }
  // Fill bytes before the start marker: still a JPEG to the decoder.
  const std::string filled = "\xFF\xFF" + head.substr(1) + std::string(16, '\x20');
  EXPECT_FALSE(VelUI::RasterBytesDecodable(data_of(filled), filled.size()));
  const std::string png = image_bytes(L"half.png");
  EXPECT_TRUE(VelUI::RasterBytesDecodable(data_of(png), png.size()));
}

// An empty first IDAT chunk (the decoder copies it out of a buffer it has not allocated yet) and a
// chunk longer than the file (it allocates the claimed size first).
TEST(ImagePixels, PngChunksTheDecoderMustNotSeeAreRefused) {
  const std::string head("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x02\0\0\0\x01\x08\x06\0\0\0\0\0\0\0", 33);
  const std::string empty = head + std::string("\0\0\0\0IDAT", 8);
  const std::string some = head + std::string("\0\0\0\x01IDAT\x78", 9);
  RgbaImage image;
  EXPECT_FALSE(VelUI::RasterBytesDecodable(data_of(empty), empty.size()));
  EXPECT_FALSE(VelUI::DecodeRaster(data_of(empty), empty.size(), image));
  EXPECT_TRUE(VelUI::RasterBytesDecodable(data_of(some), some.size()));
  EXPECT_TRUE(VelUI::RasterBytesDecodable(data_of(head), head.size() - 3)) << "a cut chunk header ends the walk";
  // A data chunk claiming 1 GiB in a file of a few dozen bytes: the decoder would allocate it.
  const std::string claims = head + std::string("\x40\0\0\0IDAT\x78\x9C", 10);
  EXPECT_FALSE(VelUI::RasterBytesDecodable(data_of(claims), claims.size()));
}
