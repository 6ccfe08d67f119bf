// imagepixels.cpp - decoding through the PNG fast path, stb_image and nanosvg, and the
// premultiplication rule.
#include "imagepixels.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <stb_image.h>
#define SDLCALL
#include <nanosvg/nanosvg.h>
#include <nanosvg/nanosvgrast.h>

#include "pngdecode.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VelUI {

// The byte at i, 0 past the end, as the decoder reads it.
static unsigned byte_at(const unsigned char* bytes, size_t size, size_t i) { return i < size ? bytes[i] : 0; }

// Whether the Huffman tables of the FF C4 segment starting at `at` (after the marker) declare at
// most 256 codes each; walked as the decoder walks it, up to a table it refuses itself.
static bool huffman_segment_sound(const unsigned char* bytes, size_t size, size_t at) {
  long left = static_cast<long>(byte_at(bytes, size, at) << 8 | byte_at(bytes, size, at + 1)) - 2;
  at += 2;
  while (left > 0 && at < size) {
    const unsigned q = byte_at(bytes, size, at);
    if ((q >> 4) > 1 || (q & 15) > 3) return true;
    unsigned codes = 0;
    for (size_t i = 1; i <= 16; ++i) codes += byte_at(bytes, size, at + i);
    if (codes > 256) return false;
    at += 17 + codes;
    left -= 17 + static_cast<long>(codes);
  }
  return true;
}

// The decoder takes bytes for JPEG when they open with FF, any further FF fill bytes, then D8.
static bool opens_as_jpeg(const unsigned char* bytes, size_t size) {
  size_t i = 0;
  while (i < size && bytes[i] == 0xFF) ++i;
  return i > 0 && i < size && bytes[i] == 0xD8;
}

static uint32_t be32_at(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Whether PNG bytes are unfit for the decoder: an empty first IDAT chunk, which it copies from the
// null buffer it has not yet allocated, or a chunk before IEND that claims more bytes than are
// left, for which it would allocate the claimed size (gigabytes from a few bytes) before failing.
static bool png_unfit(const unsigned char* bytes, size_t size) {
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size < 8 || std::memcmp(bytes, signature, 8) != 0) return false;
  bool seenData = false;
  for (size_t at = 8; size - at >= 8;) {
    const uint32_t length = be32_at(bytes + at);
    const unsigned char* type = bytes + at + 4;
    if (std::memcmp(type, "IEND", 4) == 0) return false;
    if (length > size - at - 8) return true;
    if (std::memcmp(type, "IDAT", 4) == 0) {
      if (!seenData && length == 0) return true;
      seenData = true;
    }
    at += 8 + static_cast<size_t>(length);
    if (size - at < 4) return false;
    at += 4;  // the chunk's checksum
  }
  return false;
}

bool RasterBytesDecodable(const unsigned char* bytes, size_t size) {
  if (png_unfit(bytes, size)) return false;
  if (!opens_as_jpeg(bytes, size)) return true;
  // Every FF C4 pair, wherever it lies: more than the decoder can ever take for a marker.
  for (size_t i = 2; i + 1 < size; ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC4 && !huffman_segment_sound(bytes, size, i + 2)) return false;
  return true;
}

bool DecodeRaster(const unsigned char* bytes, size_t size, RgbaImage& out) {
  if (!bytes || size == 0 || size > static_cast<size_t>(INT_MAX)) return false;
  if (DecodePng(bytes, size, out)) return true;
  if (!RasterBytesDecodable(bytes, size)) return false;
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

constexpr size_t kSvgReadSlack = 64;

// nanosvg's rasterizer reads past the stops of a gradient with fewer than two (all 256 palette
// entries from stop i for one stop, stop -1 for none). Such a paint is what it stands for before
// it reaches the rasterizer: no stop paints nothing, one stop is that stop's colour.
static void settle_gradient(NSVGpaint& paint) {
  if (paint.type != NSVG_PAINT_LINEAR_GRADIENT && paint.type != NSVG_PAINT_RADIAL_GRADIENT) return;
  NSVGgradient* gradient = paint.gradient;
  if (gradient->nstops >= 2) return;
  if (gradient->nstops == 1) {
    paint.type = NSVG_PAINT_COLOR;
    paint.color = gradient->stops[0].color;
  } else {
    paint.type = NSVG_PAINT_NONE;
  }
  std::free(gradient);  // as nsvgDelete would have freed it: allocated by nanosvg with malloc
}

static void settle_gradients(NSVGimage& image) {
  for (NSVGshape* shape = image.shapes; shape != nullptr; shape = shape->next) {
    settle_gradient(shape->fill);
    settle_gradient(shape->stroke);
  }
}

// A dashed stroke is cut one dash at a time: a path far longer than its pattern (or so far out
// that a dash no longer moves the pen in float) would keep the rasterizer going for good. Such a
// stroke is drawn solid; no skin image comes near the bound.
constexpr double kMaxDashes = 100000;

// The control polygon is at least as long as the curves it holds.
static double polygon_length(const NSVGpath& path) {
  double length = 0;
  for (int i = 0; i + 1 < path.npts; ++i) {
    const double dx = static_cast<double>(path.pts[2 * i + 2]) - path.pts[2 * i];
    const double dy = static_cast<double>(path.pts[2 * i + 3]) - path.pts[2 * i + 1];
    length += std::sqrt(dx * dx + dy * dy);
  }
  return length;
}

static void bound_dashes(NSVGimage& image) {
  for (NSVGshape* shape = image.shapes; shape != nullptr; shape = shape->next) {
    if (shape->strokeDashCount <= 0) continue;
    double pattern = 0, length = 0;
    for (int i = 0; i < shape->strokeDashCount; ++i) pattern += shape->strokeDashArray[i];
    for (const NSVGpath* path = shape->paths; path != nullptr; path = path->next) length += polygon_length(*path);
    const double dashes = length / pattern * 2 * shape->strokeDashCount;
    if (!(dashes <= kMaxDashes)) shape->strokeDashCount = 0;
  }
}

bool RenderSvg(const unsigned char* bytes, size_t size, double scale, RgbaImage& out) {
  if (!bytes || size == 0 || !(scale > 0)) return false;
  // The parser writes into its text and wants it NUL-terminated. It may also read up to 64 bytes
  // past the end of an attribute value (nanosvg's "url(" without ")"): zeros behind the text keep
  // such a read inside the buffer.
  std::string text(reinterpret_cast<const char*>(bytes), size);
  text.append(kSvgReadSlack, '\0');
  std::unique_ptr<NSVGimage, void (*)(NSVGimage*)> doc(nsvgParse(&text[0], "px", 96.0f), nsvgDelete);
  if (!doc) return false;
  settle_gradients(*doc);
  bound_dashes(*doc);
  // Truncated in floating point: a document size beyond any integer (or not a number) is refused
  // below instead of being converted.
  const double w = std::trunc(static_cast<double>(doc->width)) * scale;
  const double h = std::trunc(static_cast<double>(doc->height)) * scale;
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

// One pixel of the rule below.
static uint32_t premultiplied_bgra(const unsigned char* rgba, uint32_t mask, bool& hasAlpha) {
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
  return word;
}

#if defined(__SSE2__)
// Four opaque pixels at a time (most of a skin's pixels): red and blue swap places. Returns how
// many pixels it converted, stopping before the first group that is not opaque or holds the mask.
static size_t opaque_run_to_bgra(const unsigned char* rgba, size_t count, uint32_t mask, uint32_t* out) {
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i green = _mm_set1_epi32(0x0000FF00);
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i masked = _mm_set1_epi32(static_cast<int>(mask));
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + i * 4));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(px, alpha), alpha)) != 0xFFFF) break;
    const __m128i bgra = _mm_or_si128(_mm_and_si128(px, _mm_or_si128(alpha, green)),
                                      _mm_or_si128(_mm_slli_epi32(_mm_and_si128(px, low), 16),
                                                   _mm_and_si128(_mm_srli_epi32(px, 16), low)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(bgra, masked)) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bgra);
  }
  return i;
}
#endif

bool PremultiplyRowToBgra(const unsigned char* rgba, size_t count, uint32_t mask, uint32_t* out) {
  bool hasAlpha = false;
  size_t i = 0;
  while (i < count) {
#if defined(__SSE2__)
    i += opaque_run_to_bgra(rgba + i * 4, count - i, mask, out + i);
    // The group that stopped the run, one pixel at a time.
    for (const size_t end = i + 4 < count ? i + 4 : count; i < end; ++i)
      out[i] = premultiplied_bgra(rgba + i * 4, mask, hasAlpha);
#else
    out[i] = premultiplied_bgra(rgba + i * 4, mask, hasAlpha);
    ++i;
#endif
  }
  return hasAlpha;
}

bool PremultiplyToBgra(const RgbaImage& image, uint32_t mask, uint32_t* out) {
  const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  return PremultiplyRowToBgra(image.rgba.data(), count, mask, out);
}

// One pixel of the blend rule.
static uint32_t blend_pixel(uint32_t d, uint32_t s) {
  const uint32_t keep = 255 - (s >> 24);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t c = ((s >> shift) & 0xFF) + (((d >> shift) & 0xFF) * keep + 127) / 255;
    out |= (c > 255 ? 255 : c) << shift;
  }
  return out;
}

#if defined(__SSE2__)
// Four pixels at a time while they are all opaque (copied) or all empty (nothing to do): a
// skin's backgrounds are mostly one or the other. Returns how many pixels it handled.
static size_t blend_plain_run(uint32_t* dst, const uint32_t* src, size_t count) {
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i zero = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(px, alpha), alpha)) == 0xFFFF)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), px);
    else if (_mm_movemask_epi8(_mm_cmpeq_epi32(px, zero)) != 0xFFFF)
      break;
  }
  return i;
}
#endif

void BlendPremultipliedRow(uint32_t* dst, const uint32_t* src, size_t count) {
  size_t i = 0;
  while (i < count) {
#if defined(__SSE2__)
    i += blend_plain_run(dst + i, src + i, count - i);
    for (const size_t end = i + 4 < count ? i + 4 : count; i < end; ++i) dst[i] = blend_pixel(dst[i], src[i]);
#else
    dst[i] = blend_pixel(dst[i], src[i]);
    ++i;
#endif
  }
}

}  // namespace VelUI
