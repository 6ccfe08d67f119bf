// imagepixels.h - decoded images to premultiplied top-down BGRA pixels. Pure code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VelUI {

// Decoded pixels, RGBA bytes (not premultiplied), top row first.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;
};

// The largest side a skin image may have; bigger images are refused before allocation.
constexpr int kMaxImageSide = 8192;

// PNG, JPEG, BMP and the other raster formats stb_image reads (the common PNG kinds through the
// fast PNG path, with the same pixels). False when the bytes decode to nothing or are not fit for
// the decoder (RasterBytesDecodable).
bool DecodeRaster(const unsigned char* bytes, size_t size, RgbaImage& out);
// False for bytes the decoder must not see: a JPEG Huffman table (FF C4 segment) declaring more
// than 256 codes, for which stb_image 2.27 writes past its tables; a PNG whose first IDAT chunk is
// empty (copied from a null buffer) or with a chunk before IEND longer than the bytes left (for
// which it allocates the claimed size).
bool RasterBytesDecodable(const unsigned char* bytes, size_t size);
// An SVG document rendered at scale: width = trunc(trunc(document width) × scale), height alike,
// on a transparent background.
bool RenderSvg(const unsigned char* bytes, size_t size, double scale, RgbaImage& out);
// RGBA to premultiplied BGRA words (0xAARRGGBB): a colour of a pixel that is not opaque becomes
// colour × alpha / 255, truncated; a word equal to mask afterwards becomes 0.
// Returns whether any pixel is not opaque or was masked.
bool PremultiplyToBgra(const RgbaImage& image, uint32_t mask, uint32_t* out);
// The same for count pixels of one row.
bool PremultiplyRowToBgra(const unsigned char* rgba, size_t count, uint32_t mask, uint32_t* out);

// Premultiplied source pixels over destination pixels, one row: each channel becomes
// source + destination × (255 − source alpha) / 255, rounded to nearest, at most 255. The rounding
// is GDI's (AlphaBlend with per-pixel alpha and no constant opacity), so either draws the same.
void BlendPremultipliedRow(uint32_t* dst, const uint32_t* src, size_t count);

// x / 255 without a division, exact for 0 <= x <= 255 × 255.
constexpr uint32_t DivideBy255(uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

}  // namespace VelUI
