// pngdecode_test.cpp - the PNG fast path against stb_image over generated files (every handled
// kind and filter, the kinds left to stb_image, damaged files), the loader's bitmaps, and x / 255.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imageloader.h"
#include "imagepixels.h"
#include "pngdecode.h"
#include "testfs.h"

using Bytes = std::string;
using VelUI::RgbaImage;

namespace {

// Writes v as four big-endian bytes, as PNG stores lengths, dimensions and CRCs; for example 13
// becomes 00 00 00 0D.
void put32(Bytes& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 255);
}

// The length field counts only the data bytes, while the CRC covers the type and the data but not
// the length.
Bytes chunk(const char* type, const Bytes& data) {
  Bytes c;
  put32(c, static_cast<uint32_t>(data.size()));
  c.append(type, 4);
  c += data;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  put32(c, static_cast<uint32_t>(crc));
  return c;
}

// Produces a zlib stream (header, deflate data, Adler-32) at level 6; compressBound reserves the
// worst-case size, and the buffer is then cut to the size actually written.
Bytes deflated(const Bytes& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 6);
  out.resize(size);
  return out;
}

// The Paeth predictor picks the neighbour closest to a + b − c, preferring a and then b on ties;
// for a 10, b 20, c 15, p is 15 and c wins with a distance of 0.
int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// A PNG to generate. Samples come mostly from a few values, so colour keys and masks meet pixels.
struct PngPlan {
  uint32_t width = 9;
  uint32_t height = 5;
  // PNG colour types: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA.
  int colourType = 6;
  int depth = 8;
  int interlace = 0;
  std::vector<int> filters{0};  // per row, repeating
  int paletteSize = 0;          // PLTE entries written
  bool withTransparency = false;
  Bytes transparency;  // the tRNS payload
  Bytes extraChunk;    // written before the data
  // The number of IDAT chunks the zlib stream is split into; 0 writes none.
  int dataChunks = 1;
  bool indexPastPalette = false;  // the first pixel names the entry after the palette
};

// Palette images get 16 PLTE entries; every other kind gets none unless a test sets paletteSize.
PngPlan plan(uint32_t width, uint32_t height, int colourType, std::vector<int> filters) {
  PngPlan s;
  s.width = width;
  s.height = height;
  s.colourType = colourType;
  s.filters = std::move(filters);
  if (colourType == 3) s.paletteSize = 16;
  return s;
}

// Adds a tRNS chunk whose payload is the given bytes, which may be empty or longer than the
// palette.
PngPlan keyed(PngPlan s, Bytes key) {
  s.withTransparency = true;
  s.transparency = std::move(key);
  return s;
}

// Indexed by colour type; types 1 and 5 are not PNG types and give 0 channels.
int channels_of(int colourType) {
  static const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
  return channels[colourType];
}

// A linear congruential step; four outcomes in five come from {0, 7, 128, 255}, so colour keys and
// masks made of those values hit real pixels.
unsigned char sample(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  const uint32_t v = state >> 8;
  static const unsigned char common[4] = {0, 7, 128, 255};
  return v % 5 < 4 ? common[v % 5] : static_cast<unsigned char>(v >> 8);
}

// The filtered scanlines of a (sub-)image of the plan.
Bytes scanlines(const PngPlan& s, uint32_t width, uint32_t height, uint32_t& state) {
  // Bits are rounded up to whole bytes per row: 13 pixels at 1 bit take 2 bytes. bpp, the byte
  // distance the filters look back, is at least 1 even for depths below 8.
  const size_t bitsPerPixel = static_cast<size_t>(channels_of(s.colourType) * s.depth);
  const size_t rowBytes = (width * bitsPerPixel + 7) / 8;
  const size_t bpp = std::max<size_t>(1, bitsPerPixel / 8);
  // Only 8-bit palette rows are kept within the palette; rows packed at smaller depths get raw
  // bytes.
  const bool indices = s.colourType == 3 && s.depth == 8;
  std::vector<int> prior(rowBytes, 0), row(rowBytes);
  Bytes out;
  for (uint32_t y = 0; y < height; ++y) {
    // max(…, 1) keeps the modulo defined when a palette image is planned with no palette.
    for (size_t i = 0; i < rowBytes; ++i) row[i] = indices ? sample(state) % std::max(s.paletteSize, 1) : sample(state);
    // The first index of the image names entry paletteSize, one past the last entry written.
    if (y == 0 && s.indexPastPalette) row[0] = s.paletteSize;
    const int filter = s.filters[y % s.filters.size()];
    out += static_cast<char>(filter);
    for (size_t i = 0; i < rowBytes; ++i) {
      // a is the byte one pixel to the left, b the byte above and c the byte above-left; each is 0
      // outside the row, and prior is all zero for the first row.
      const int a = i >= bpp ? row[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0;
      // Filter 3 averages with truncation. Any type other than 1..4, including the invalid 5,
      // predicts 0, so such rows carry raw bytes behind their type byte.
      const int predicted = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? paeth(a, b, c) : 0;
      // The difference wraps modulo 256, as PNG filtering defines.
      out += static_cast<char>((row[i] - predicted) & 255);
    }
    // The next row predicts from this row's unfiltered bytes, not from the filtered output.
    prior = row;
  }
  return out;
}

// The scanlines of the whole image, pass by pass when interlaced.
Bytes image_data(const PngPlan& s) {
  // The seed depends only on the plan, so the same plan always gives the same file, and stb_image
  // and the fast path see identical bytes.
  uint32_t state = s.width * 31 + s.height * 7 + static_cast<uint32_t>(s.colourType);
  if (!s.interlace) return scanlines(s, s.width, s.height, state);
  // The Adam7 passes: each one's first column and row, and its column and row steps.
  static const uint32_t x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
  static const uint32_t dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
  Bytes out;
  for (int pass = 0; pass < 7; ++pass) {
    // The pass width rounds up the columns left after x0: for width 13 in the pass starting at 4
    // with step 8 it is (13 − 4 + 7) / 8 = 2 (columns 4 and 12). Empty passes add no scanlines.
    const uint32_t w = s.width > x0[pass] ? (s.width - x0[pass] + dx[pass] - 1) / dx[pass] : 0;
    const uint32_t h = s.height > y0[pass] ? (s.height - y0[pass] + dy[pass] - 1) / dy[pass] : 0;
    if (w && h) out += scanlines(s, w, h, state);
  }
  return out;
}

// IHDR data is 13 bytes: width, height, depth, colour type, compression and filter methods (both
// 0), and interlace.
Bytes header_chunk(uint32_t width, uint32_t height, int depth, int colourType, int interlace) {
  Bytes h;
  put32(h, width);
  put32(h, height);
  h += static_cast<char>(depth);
  h += static_cast<char>(colourType);
  h += Bytes(2, '\0');
  h += static_cast<char>(interlace);
  return chunk("IHDR", h);
}

// The file around a zlib stream.
Bytes assemble(const PngPlan& s, const Bytes& stream) {
  // The signature, then IHDR, then an ancillary tEXt chunk that every decoder has to skip before
  // reaching the pixel data.
  Bytes file = "\x89PNG\r\n\x1a\n" + header_chunk(s.width, s.height, s.depth, s.colourType, s.interlace);
  file += chunk("tEXt", Bytes("Comment\0generated", 17));
  if (s.paletteSize > 0) {
    Bytes palette;
    for (int i = 0; i < s.paletteSize; ++i) {
      palette += static_cast<char>(i * 37);
      palette += static_cast<char>(i * 11 + 5);
      palette += static_cast<char>(255 - i);
    }
    file += chunk("PLTE", palette);
  }
  // tRNS comes after PLTE and before the data, the order PNG requires.
  if (s.withTransparency) file += chunk("tRNS", s.transparency);
  file += s.extraChunk;
  // Splits the stream into equal pieces, rounding up: 100 bytes in 4 chunks gives 25 each. With
  // dataChunks 0, step is 0 and no IDAT is written.
  const size_t step = s.dataChunks > 0 ? (stream.size() + s.dataChunks - 1) / s.dataChunks : 0;
  for (size_t at = 0; step > 0 && at < stream.size(); at += step) file += chunk("IDAT", stream.substr(at, step));
  return file + chunk("IEND", "");
}

Bytes build(const PngPlan& s) { return assemble(s, deflated(image_data(s))); }

// Replaces the whole 25-byte IHDR chunk after the signature (length, type, 13 data bytes, CRC)
// with one giving new dimensions at 8-bit RGBA, keeping the image data as it was.
Bytes with_header(Bytes file, uint32_t width, uint32_t height) {
  return file.replace(8, 25, header_chunk(width, height, 8, 6, 0));
}

// The length field is the 4 bytes before the first "IDAT"; the chunk's CRC is left as it was.
Bytes with_data_length(Bytes file, uint32_t length) {
  const size_t at = file.find("IDAT") - 4;
  Bytes field;
  put32(field, length);
  return file.replace(at, 4, field);
}

// Walks the chunks from just after the signature and flips one byte of each CRC, which sits at the
// chunk start + 8 + length; the walk ends when fewer than 12 bytes remain.
Bytes with_bad_crcs(Bytes file) {
  for (size_t at = 8; at + 12 <= file.size();) {
    const size_t length = (static_cast<unsigned char>(file[at]) << 24) | (static_cast<unsigned char>(file[at + 1]) << 16) |
                          (static_cast<unsigned char>(file[at + 2]) << 8) | static_cast<unsigned char>(file[at + 3]);
    file[at + 8 + length] ^= 0x5A;
    at += 12 + length;
  }
  return file;
}

struct Case {
  std::string name;
  Bytes bytes;
  bool handled;             // the fast path takes it
  bool samePixels = true;   // false where stb_image's pixels are undefined
};

std::vector<Case> handled_cases() {
  std::vector<Case> cases;
  auto add = [&cases](std::string name, const PngPlan& s) { cases.push_back({std::move(name), build(s), true}); };
  for (int filter = 0; filter <= 4; ++filter) add("RGBA filter " + std::to_string(filter), plan(33, 9, 6, {filter}));
  add("RGBA mixed filters", plan(33, 9, 6, {0, 1, 2, 3, 4}));
  for (uint32_t width : {1u, 3u, 7u}) {
    const std::string w = " width " + std::to_string(width);
    add("RGBA" + w, plan(width, 6, 6, {4, 3, 2, 1, 0}));
    add("RGB" + w, plan(width, 6, 2, {1, 4, 3}));
    add("grey" + w, plan(width, 6, 0, {3, 4, 1}));
    add("grey+alpha" + w, plan(width, 6, 4, {4, 1, 2}));
    add("palette" + w, plan(width, 6, 3, {2, 4, 3}));
  }
  // Keys are 16-bit big-endian samples. The second key's high bytes are 1, so it equals no 8-bit
  // sample, although its low bytes match 7, 128 and 255.
  const Bytes keyRgb("\0\x07\0\x80\0\xff", 6), highKeyRgb("\x01\x07\x01\x80\x01\xff", 6);
  add("RGB", plan(17, 8, 2, {0, 1, 2, 3, 4}));
  add("RGB with a key", keyed(plan(17, 8, 2, {0, 1, 2, 3, 4}), keyRgb));
  add("RGB with a key past 8 bits", keyed(plan(17, 8, 2, {4, 3}), highKeyRgb));  // stb keys on the low byte
  add("grey", plan(17, 8, 0, {0, 1, 2, 3, 4}));
  add("grey with a key", keyed(plan(17, 8, 0, {0, 1, 2, 3, 4}), Bytes("\0\x07", 2)));
  add("grey with a key past 8 bits", keyed(plan(17, 8, 0, {2}), Bytes("\x01\x80", 2)));
  add("grey+alpha", plan(17, 8, 4, {0, 1, 2, 3, 4}));
  add("palette", plan(17, 8, 3, {0, 1, 2, 3, 4}));
  PngPlan full = plan(40, 8, 3, {4});
  full.paletteSize = 256;
  add("palette of 256", full);
  // Six alpha values for a 16-entry palette; the entries after them stay opaque.
  add("palette with a short tRNS", keyed(plan(17, 8, 3, {1}), Bytes("\x00\x40\x80\xc0\xff\x10", 6)));
  add("palette with a full tRNS", keyed(plan(17, 8, 3, {3}), Bytes(16, '\x33')));
  add("palette with an empty tRNS", keyed(plan(17, 8, 3, {0}), Bytes()));
  PngPlan suggested = plan(17, 8, 2, {4});
  suggested.paletteSize = 8;
  // An RGB image may carry a PLTE as a suggestion; it must not change the pixels.
  add("RGB with a suggested palette", suggested);
  PngPlan split = plan(33, 9, 6, {4, 2});
  split.dataChunks = 4;
  add("data in four chunks", split);
  cases.push_back({"data after IEND", build(plan(9, 5, 6, {1})) + "trailing bytes", true});
  // Every CRC is wrong, yet the fast path takes the file and must still give stb_image's pixels.
  cases.push_back({"wrong CRCs", with_bad_crcs(build(plan(9, 5, 2, {4}))), true});
  return cases;
}

std::vector<Case> fallback_cases() {
  std::vector<Case> cases;
  auto add = [&cases](std::string name, const Bytes& bytes) { cases.push_back({std::move(name), bytes, false}); };
  PngPlan wide = plan(9, 5, 6, {4, 1});
  wide.depth = 16;
  add("16-bit RGBA", build(wide));
  PngPlan bits = plan(13, 5, 0, {0, 1, 2});
  bits.depth = 1;
  add("1-bit grey", build(bits));
  bits.depth = 2;
  add("2-bit grey", build(bits));
  PngPlan nibbles = plan(13, 5, 3, {2});
  nibbles.depth = 4;
  add("4-bit palette", build(nibbles));
  PngPlan interlaced = plan(13, 11, 6, {0});
  interlaced.interlace = 1;
  add("interlaced RGBA", build(interlaced));
  const PngPlan plain = plan(9, 5, 6, {0, 4});
  const Bytes stream = deflated(image_data(plain));
  // The stream holds 40 more bytes than the image needs; the fast path refuses it and the verdict
  // is left to stb_image.
  add("more data than the image", assemble(plain, deflated(image_data(plain) + Bytes(40, '\0'))));
  // Damaged files: never a crash, the verdict stays stb_image's.
  add("truncated IDAT", assemble(plain, stream.substr(0, stream.size() / 2)));
  add("IDAT without its checksum", assemble(plain, stream.substr(0, stream.size() - 4)));
  // stb_image does not check the stream's checksum, and neither does the fast path: the same pixels.
  Bytes wrongSum = stream;
  wrongSum.back() = static_cast<char>(wrongSum.back() ^ 0x5A);
  cases.push_back({"IDAT with a wrong checksum", assemble(plain, wrongSum), true, true});
  add("chunk length past the end", with_data_length(build(plain), 0x7FFFFFF0u));
  // After the IDAT data come its 4-byte CRC and the 12-byte IEND, 16 bytes in all; a claimed
  // length of 13 more than the data needs 17, one byte past the end of the file.
  add("chunk length one past the end", with_data_length(build(plain), static_cast<uint32_t>(stream.size() + 13)));
  add("IHDR of 100000 x 100000", with_header(build(plain), 100000, 100000));
  add("IHDR of 8193 x 1", with_header(build(plain), 8193, 1));
  add("zero width", with_header(build(plain), 0, 5));
  add("more rows claimed than there are", with_header(build(plain), 9, 6));
  PngPlan empty = plain;
  empty.dataChunks = 0;
  add("missing IDAT", build(empty));
  const Bytes whole = build(plain);
  // IEND is 12 bytes (length, type and CRC, with no data), so dropping the last 12 removes exactly
  // that chunk.
  add("missing IEND", whole.substr(0, whole.size() - 12));
  // The signature's 8 bytes plus 12 of the IHDR chunk's 25.
  add("cut in the IHDR", whole.substr(0, 20));
  add("signature only", whole.substr(0, 8));
  add("filter type 5", build(plan(9, 5, 6, {0, 5})));
  // tRNS is not allowed with colour types that already carry alpha.
  add("tRNS in an RGBA image", build(keyed(plan(9, 5, 6, {0}), Bytes(8, '\0'))));
  add("tRNS longer than the palette", build(keyed(plan(9, 5, 3, {0}), Bytes(17, '\x10'))));
  PngPlan noPalette = plan(9, 5, 3, {0});
  noPalette.paletteSize = 0;
  add("palette image without PLTE", build(noPalette));
  PngPlan critical = plain;
  // An upper-case first letter marks a chunk as critical, so a decoder that does not know it
  // cannot skip it.
  critical.extraChunk = chunk("ABCD", "x");
  add("unknown critical chunk", build(critical));
  PngPlan twoHeaders = plain;
  twoHeaders.extraChunk = header_chunk(9, 5, 8, 6, 0);
  add("second IHDR", build(twoHeaders));
  Bytes badZlib = stream;
  // The first zlib byte's low nibble is the compression method; 0x79 names method 9 instead of
  // deflate's 8.
  badZlib[0] = 0x79;
  add("bad zlib header", assemble(plain, badZlib));
  PngPlan pastPalette = plan(9, 5, 3, {0});
  pastPalette.indexPastPalette = true;
  cases.push_back({"index past the palette", build(pastPalette), false, false});
  return cases;
}

const unsigned char* data_of(const Bytes& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Asks for 4 channels, so Rgba is always width·height·4 bytes; channels receives the file's own
// count. pixels is null when stb_image fails, and stbi_image_free releases it.
struct StbImage {
  explicit StbImage(const Bytes& bytes) {
    pixels.reset(stbi_load_from_memory(data_of(bytes), static_cast<int>(bytes.size()), &width, &height, &channels, 4));
  }
  Bytes Rgba() const { return Bytes(reinterpret_cast<const char*>(pixels.get()), static_cast<size_t>(width) * height * 4); }
  std::unique_ptr<unsigned char, void (*)(void*)> pixels{nullptr, stbi_image_free};
  int width = 0, height = 0, channels = 0;
};

Bytes rgba_of(const RgbaImage& image) { return Bytes(image.rgba.begin(), image.rgba.end()); }

// The fast path takes the case or not, as expected; where it does, its pixels are stb_image's; and
// DecodeRaster (fast path, else stb_image) always ends as stb_image alone does.
void expect_like_stb(const Case& c) {
  SCOPED_TRACE(c.name);
  // An exact-size copy: a read past the input touches no neighbouring test data.
  const Bytes bytes(c.bytes);
  const StbImage stb(bytes);
  RgbaImage fast;
  const bool handled = VelUI::DecodePng(data_of(bytes), bytes.size(), fast);
  EXPECT_EQ(handled, c.handled);
  if (handled) {
    // Wherever the fast path succeeds, stb_image must have decoded the file too, so a file
    // stb_image refuses can never be accepted.
    ASSERT_TRUE(stb.pixels) << stbi_failure_reason();
    EXPECT_EQ(fast.width, stb.width);
    EXPECT_EQ(fast.height, stb.height);
    EXPECT_TRUE(rgba_of(fast) == stb.Rgba());
  } else {
    // A refusal must leave no partial pixels behind for the caller to pick up.
    EXPECT_TRUE(fast.rgba.empty());
  }
  RgbaImage raster;
  const bool decoded = VelUI::DecodeRaster(data_of(bytes), bytes.size(), raster);
  // DecodeRaster succeeds exactly when stb_image does, whichever decoder actually produced the
  // pixels.
  EXPECT_EQ(decoded, stb.pixels != nullptr);
  if (decoded && stb.pixels && c.samePixels) {
    EXPECT_TRUE(rgba_of(raster) == stb.Rgba());
  }
}

}  // namespace

TEST(PngDecode, HandledKindsGiveStbImagePixels) {
  for (const Case& c : handled_cases()) expect_like_stb(c);
}

TEST(PngDecode, OtherKindsAndDamagedFilesEndAsStbImageDecides) {
  for (const Case& c : fallback_cases()) expect_like_stb(c);
}

// When Begin returns false, DecodePngRows must fail without delivering a single row.
TEST(PngDecode, RowsStopWhenTheSinkHasNoRoom) {
  struct Refusing : VelUI::PngRowSink {
    bool Begin(int, int) override { return false; }
    void Row(int, const unsigned char*) override { ++rows; }
    int rows = 0;
  } sink;
  const Bytes bytes = build(plan(9, 5, 6, {0}));
  EXPECT_FALSE(VelUI::DecodePngRows(data_of(bytes), bytes.size(), sink));
  EXPECT_EQ(sink.rows, 0);
}

TEST(PngDecode, LoadedBitmapsAreStbImagePixelsPremultiplied) {
  ScratchDir dir(L"pngdecode");
  PngPlan wide = plan(9, 5, 6, {4});
  wide.depth = 16;
  struct Load {
    const wchar_t* name;
    Bytes bytes;
    bool maskPixel5;  // the mask is pixel 5's word
  } loads[] = {
      {L"rgba.png", build(plan(33, 9, 6, {0, 1, 2, 3, 4})), false},
      {L"masked.png", build(plan(33, 9, 2, {4})), true},
      {L"keyed.png", build(keyed(plan(17, 8, 2, {1}), Bytes("\0\x07\0\x80\0\xff", 6))), false},
      {L"wide.png", build(wide), true},  // through stb_image
  };
  for (const Load& load : loads) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(load.name)));
    ASSERT_TRUE(WriteTextFile(dir / load.name, load.bytes));
    const StbImage stb(load.bytes);
    ASSERT_TRUE(stb.pixels);
    RgbaImage image;
    image.width = stb.width;
    image.height = stb.height;
    image.rgba.assign(stb.pixels.get(), stb.pixels.get() + static_cast<size_t>(stb.width) * stb.height * 4);
    uint32_t mask = 0;
    // The mask is pixel 5 converted on its own with no mask, so it equals that pixel's BGRA word,
    // which then must load as 0.
    if (load.maskPixel5) VelUI::PremultiplyRowToBgra(&image.rgba[5 * 4], 1, 0, &mask);
    std::vector<uint32_t> expected(static_cast<size_t>(stb.width) * stb.height);
    // The expected bitmap and alpha flag are stb_image's RGBA premultiplied with the same mask
    // LoadImage is given.
    const bool hasAlpha = VelUI::PremultiplyToBgra(image, mask, expected.data());
    std::unique_ptr<VelUI::ImageInfo> info = VelUI::LoadImage(dir / load.name, L"", mask);
    ASSERT_TRUE(info);
    ASSERT_EQ(info->width, stb.width);
    ASSERT_EQ(info->height, stb.height);
    EXPECT_EQ(info->hasAlpha, hasAlpha);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), info->bits));
    if (load.maskPixel5) {
      EXPECT_EQ(info->bits[5], 0u);
    }
  }
}

TEST(ImagePixels, DivideBy255IsExactOverItsRange) {
  // 255 · 255 = 65025 is the largest product of two bytes, so every value the premultiply can
  // divide is checked.
  for (uint32_t x = 0; x <= 255 * 255; ++x) ASSERT_EQ(VelUI::DivideBy255(x), x / 255) << x;
}

// 65536 pixels cover every alpha against every colour value; for example colour 200 at alpha 128
// must give 200·128/255 = 100, truncated.
TEST(ImagePixels, PremultiplyMatchesTheDivisionForEveryColourAndAlpha) {
  RgbaImage image;
  image.width = 256;
  image.height = 256;
  for (int a = 0; a < 256; ++a)
    for (int c = 0; c < 256; ++c) {
      const unsigned char px[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(255 - c),
                                   static_cast<unsigned char>(c ^ 0x5A), static_cast<unsigned char>(a)};
      image.rgba.insert(image.rgba.end(), px, px + 4);
    }
  std::vector<uint32_t> words(256 * 256);
  EXPECT_TRUE(VelUI::PremultiplyToBgra(image, 0, words.data()));
  for (size_t i = 0; i < words.size(); ++i) {
    const unsigned char* p = &image.rgba[i * 4];
    const uint32_t a = p[3];
    // Alpha 255 leaves the colour as it is, and any other alpha scales with truncating division.
    const auto scaled = [a](uint32_t v) { return a == 255 ? v : v * a / 255; };
    const uint32_t want = (a << 24) | (scaled(p[0]) << 16) | (scaled(p[1]) << 8) | scaled(p[2]);
    ASSERT_EQ(words[i], want) << "colour " << int(p[0]) << " alpha " << a;
  }
}
