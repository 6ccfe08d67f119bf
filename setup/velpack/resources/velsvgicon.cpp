// velsvgicon.cpp - the SVG mark rasterised by nanosvg, each size stored as PNG in an .ico file.
#include "velsvgicon.h"

#include <algorithm>
#include <memory>

#include <zlib.h>

#define SDLCALL
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nanosvg/nanosvg.h>
#include <nanosvg/nanosvgrast.h>

namespace {

// The pixel sides rendered, smallest first; this is also the order of the .ico entries and images.
const int kSides[] = {16, 24, 32, 48, 256};

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
// Little endian, low half first, as the .ico directory needs. PNG fields use Put32Be instead.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void Put32Be(std::vector<uint8_t>& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
}

void PngChunk(std::vector<uint8_t>& png, const char* kind, const std::vector<uint8_t>& data) {
  Put32Be(png, uint32_t(data.size()));
  // A chunk is length, type, data, then CRC. The CRC covers the type and data but not the length,
  // so start is taken after the length is written.
  size_t start = png.size();
  png.insert(png.end(), kind, kind + 4);
  png.insert(png.end(), data.begin(), data.end());
  uLong crc = crc32(0L, png.data() + start, uInt(png.size() - start));
  Put32Be(png, uint32_t(crc));
}

// An RGBA picture as PNG: 8 bits a channel, rows unfiltered, deflated at the highest level.
bool EncodePng(const std::vector<uint8_t>& rgba, int side, std::vector<uint8_t>& png) {
  std::vector<uint8_t> rows;
  size_t stride = size_t(side) * 4;
  for (int y = 0; y < side; ++y) {
    // Each row starts with filter byte 0, meaning no filter, as the IHDR written below declares.
    rows.push_back(0);
    rows.insert(rows.end(), rgba.begin() + long(stride * size_t(y)), rgba.begin() + long(stride * size_t(y + 1)));
  }
  // compressBound sizes the buffer for the worst case. compress2 writes a zlib stream and sets
  // packedSize to its real length.
  uLongf packedSize = compressBound(uLong(rows.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, rows.data(), uLong(rows.size()), Z_BEST_COMPRESSION) != Z_OK) return false;
  packed.resize(packedSize);
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  png.assign(kSignature, kSignature + 8);
  std::vector<uint8_t> header;
  Put32Be(header, uint32_t(side));
  Put32Be(header, uint32_t(side));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // depth, RGBA, deflate, no filter set, no interlace
  PngChunk(png, "IHDR", header);
  PngChunk(png, "IDAT", packed);
  PngChunk(png, "IEND", {});
  return true;
}

using CSvgImage = std::unique_ptr<NSVGimage, void (*)(NSVGimage*)>;
using CSvgRasterizer = std::unique_ptr<NSVGrasterizer, void (*)(NSVGrasterizer*)>;

std::vector<uint8_t> Render(NSVGrasterizer* rasterizer, NSVGimage* image, int side) {
  // Zero-filled, so pixels the picture does not cover stay fully transparent.
  std::vector<uint8_t> rgba(size_t(side) * size_t(side) * 4, 0);
  // The longer of width and height fills the side, and the other is centred. For example, a 200 x
  // 100 picture at side 32 gets scale 0.16 and dy = (32 - 16) / 2 = 8.
  float scale = float(side) / std::max(image->width, image->height);
  float dx = (float(side) - image->width * scale) / 2, dy = (float(side) - image->height * scale) / 2;
  nsvgRasterize(rasterizer, image, dx, dy, scale, rgba.data(), side, side, side * 4);
  return rgba;
}

}  // namespace

CVelSvgIconResult VelIconFromSvg(const std::string& svgText) {
  CVelSvgIconResult result;
  std::string text = svgText;  // the parser writes into its input
  CSvgImage image(nsvgParse(&text[0], "px", 96.0f), nsvgDelete);
  // !(width >= 1) also rejects NaN. Pictures with no shapes, or with a side over 100000, are
  // refused.
  if (!image || !image->shapes || !(image->width >= 1) || !(image->height >= 1) || image->width > 1e5f ||
      image->height > 1e5f) {
    result.message = "the icon picture is not an SVG picture with a size and something to draw";
    return result;
  }
  CSvgRasterizer rasterizer(nsvgCreateRasterizer(), nsvgDeleteRasterizer);
  if (!rasterizer) {
    result.message = "out of memory rasterising the icon picture";
    return result;
  }
  const size_t count = sizeof(kSides) / sizeof(kSides[0]);
  std::vector<std::vector<uint8_t>> pngs(count);
  for (size_t i = 0; i < count; ++i) {
    // A failed compression returns before the .ico is built, so ico stays empty and ok stays
    // false.
    if (!EncodePng(Render(rasterizer.get(), image.get(), kSides[i]), kSides[i], pngs[i])) {
      result.message = "the icon's PNG image could not be compressed";
      return result;
    }
  }
  std::vector<uint8_t>& ico = result.ico;
  Put16(ico, 0);
  Put16(ico, 1);
  Put16(ico, uint32_t(count));
  // The first image starts after the 6-byte header and one 16-byte entry per size: 6 + 16 * 5 =
  // 86.
  uint32_t offset = uint32_t(6 + 16 * count);
  for (size_t i = 0; i < count; ++i) {
    ico.push_back(uint8_t(kSides[i] % 256));  // 256 is written as 0
    ico.push_back(uint8_t(kSides[i] % 256));
    ico.push_back(0);
    ico.push_back(0);
    // One plane and 32 bits per pixel, then the PNG's byte length and its offset. Each image is
    // placed right after the previous one.
    Put16(ico, 1);
    Put16(ico, 32);
    Put32(ico, uint32_t(pngs[i].size()));
    Put32(ico, offset);
    offset += uint32_t(pngs[i].size());
  }
  // Images are appended in entry order, so each offset written above matches its image.
  for (const std::vector<uint8_t>& png : pngs) ico.insert(ico.end(), png.begin(), png.end());
  result.ok = true;
  return result;
}
