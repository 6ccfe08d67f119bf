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

// PNG, JPEG, BMP and the other raster formats stb_image reads. False when the bytes decode to
// nothing or are not fit for the decoder (RasterBytesDecodable).
bool DecodeRaster(const unsigned char* bytes, size_t size, RgbaImage& out);
// False for bytes the decoder must not see: a JPEG Huffman table (FF C4 segment) declaring more
// than 256 codes, for which stb_image 2.27 writes past its tables.
bool RasterBytesDecodable(const unsigned char* bytes, size_t size);
// An SVG document rendered at scale: width = trunc(trunc(document width) × scale), height alike,
// on a transparent background.
bool RenderSvg(const unsigned char* bytes, size_t size, double scale, RgbaImage& out);
// RGBA to premultiplied BGRA words (0xAARRGGBB); a pixel equal to mask afterwards becomes 0.
// Returns whether any pixel is not opaque or was masked.
bool PremultiplyToBgra(const RgbaImage& image, uint32_t mask, uint32_t* out);

}  // namespace VelUI
