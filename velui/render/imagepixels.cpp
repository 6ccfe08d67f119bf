// imagepixels.cpp - decoding through the PNG fast path, stb_image and nanosvg, and the
// premultiplication rule.
#include "imagepixels.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <stb_image.h>
#define SDLCALL
#include <nanosvg/nanosvg.h>
#include <nanosvg/nanosvgrast.h>

#include "pngdecode.h"

namespace VelUI {

bool DecodeRaster(const unsigned char* bytes, size_t size, RgbaImage& out) {
  if (!bytes || size == 0 || size > static_cast<size_t>(INT_MAX)) return false;
  if (DecodePng(bytes, size, out)) return true;
  int w = 0, h = 0, channels = 0;
  unsigned char* pixels = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &channels, 4);
  if (!pixels) return false;
  const std::unique_ptr<unsigned char, void (*)(void*)> owner(pixels, stbi_image_free);
  if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) return false;
  out.width = w;
  out.height = h;
  out.rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
  return true;
}

bool RenderSvg(const unsigned char* bytes, size_t size, double scale, RgbaImage& out) {
  if (!bytes || size == 0 || !(scale > 0)) return false;
  // The parser writes into its text and wants it NUL-terminated.
  std::string text(reinterpret_cast<const char*>(bytes), size);
  std::unique_ptr<NSVGimage, void (*)(NSVGimage*)> doc(nsvgParse(&text[0], "px", 96.0f), nsvgDelete);
  if (!doc) return false;
  const double w = static_cast<double>(static_cast<long long>(doc->width)) * scale;
  const double h = static_cast<double>(static_cast<long long>(doc->height)) * scale;
  if (!(w >= 1 && h >= 1 && w <= kMaxImageSide && h <= kMaxImageSide)) return false;
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
  std::unique_ptr<NSVGrasterizer, void (*)(NSVGrasterizer*)> rast(nsvgCreateRasterizer(), nsvgDeleteRasterizer);
  if (!rast) return false;
  nsvgRasterize(rast.get(), doc.get(), 0, 0, static_cast<float>(scale), out.rgba.data(), out.width, out.height,
                out.width * 4);
  return true;
}

bool PremultiplyRowToBgra(const unsigned char* rgba, size_t count, uint32_t mask, uint32_t* out) {
  bool hasAlpha = false;
  for (size_t i = 0; i < count; ++i, rgba += 4) {
    const uint32_t r = rgba[0], g = rgba[1], b = rgba[2], a = rgba[3];
    uint32_t word;
    if (a == 255) {
      word = 0xFF000000u | (r << 16) | (g << 8) | b;
    } else {
      word = (a << 24) | (DivideBy255(r * a) << 16) | (DivideBy255(g * a) << 8) | DivideBy255(b * a);
      hasAlpha = true;
    }
    if (word == mask) {
      word = 0;
      hasAlpha = true;
    }
    out[i] = word;
  }
  return hasAlpha;
}

bool PremultiplyToBgra(const RgbaImage& image, uint32_t mask, uint32_t* out) {
  const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  return PremultiplyRowToBgra(image.rgba.data(), count, mask, out);
}

}  // namespace VelUI
