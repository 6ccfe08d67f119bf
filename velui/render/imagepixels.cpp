// imagepixels.cpp - decoding through the PNG fast path, stb_image and nanosvg, and the
// premultiplication rule.
#include "imagepixels.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// How many dashes the shape's stroke is cut into, at most; 0 for a solid stroke.
static double dash_count(const NSVGshape& shape) {
  if (shape.strokeDashCount <= 0) return 0;
  double pattern = 0, length = 0;
  for (int i = 0; i < shape.strokeDashCount; ++i) pattern += shape.strokeDashArray[i];
  for (const NSVGpath* path = shape.paths; path != nullptr; path = path->next) length += polygon_length(*path);
  return length / pattern * 2 * shape.strokeDashCount;
}

static void bound_dashes(NSVGimage& image) {
  for (NSVGshape* shape = image.shapes; shape != nullptr; shape = shape->next)
    if (shape->strokeDashCount > 0 && !(dash_count(*shape) <= kMaxDashes)) shape->strokeDashCount = 0;
}

// The rasterizer's work, bounded before it starts. It fills a shape (and then its stroke) one row
// of subsamples (a fifth of a pixel) at a time, keeping the edges that cross the row in a list:
// it walks that list to insert each edge and re-sorts it on every row by swapping neighbours, as
// often as an edge moved past others. So a row costs up to the square of the edges crossing it
// (one polygon of 300,000 points across a 64-pixel picture kept it busy for minutes). Below,
// every shape's crossings per row are bounded from its control points, and a picture is refused
// when the sum over rows of their squares, or the curve splitting (the edges it makes), exceeds
// its bound. At 200 % the skin pictures the toolkit renders stay at 1 % of either; the largest
// picture of the skin (a background rasterised at build time) would take 27 % of the first.
constexpr double kMaxSvgRowWork = 1e9;
constexpr double kMaxSvgSplits = 2e6;
// The rasterizer's tolerances: a curve is split until its control points lie within half a pixel
// (both together) of its chord, an arc until it departs from its polygon by a quarter pixel.
constexpr double kCurveTolerance = 0.5;
constexpr double kArcTolerance = 0.25;
// The deepest a curve is split (2^10 pieces, 2^11 - 1 steps to get there), and the most pieces a
// half circle takes in float.
constexpr double kMaxCurvePieces = 1024;
constexpr double kMaxCurveSteps = 2047;
constexpr double kMaxArcPieces = 5000;
constexpr int kSubsamples = 5;

namespace {

// Edges crossing the rows from first up to (not including) last.
struct RowSpan {
  long first, last;
  double edges;
};

// The work of one rasterizer pass (a fill or a stroke).
struct PassWork {
  long rows = 0;  // subsample rows of the picture
  std::vector<RowSpan> spans;
  void Add(double top, double bottom, double edges) {
    const double a = std::floor(top * kSubsamples), b = std::ceil(bottom * kSubsamples);
    if (!(b > 0 && a < rows)) return;  // out of the picture, or NaN: never crosses a row
    spans.push_back({a > 0 ? static_cast<long>(a) : 0, b < rows ? static_cast<long>(b) : rows, edges});
  }
  // The sum over rows of (edges crossing it)².
  double RowWork() const {
    std::vector<std::pair<long, double>> steps;
    steps.reserve(spans.size() * 2);
    for (const RowSpan& s : spans) {
      steps.push_back({s.first, s.edges});
      steps.push_back({s.last, -s.edges});
    }
    std::sort(steps.begin(), steps.end());
    double work = 0, crossing = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
      crossing += steps[i].second;
      if (i + 1 < steps.size()) work += crossing * crossing * static_cast<double>(steps[i + 1].first - steps[i].first);
    }
    return work;
  }
};

// One cubic (control points p, 8 floats) at scale.
struct Curve {
  double top, bottom;  // the control points' extent: the curve and its pieces lie within it
  double pieces;       // the pieces it is split into, at most
  double steps;        // the splitting steps to get them
};

Curve curve_at(const float* p, double scale) {
  Curve c;
  c.top = c.bottom = p[1] * scale;
  for (int i = 1; i < 4; ++i) {
    c.top = std::fmin(c.top, p[2 * i + 1] * scale);
    c.bottom = std::fmax(c.bottom, p[2 * i + 1] * scale);
  }
  // A control point lies within max |second difference| of the chord, and each halving quarters
  // the second differences: split k times once 2m / 4^k < tolerance, 2^k pieces at most
  // 2 sqrt(2m / tolerance); none below a quarter of the tolerance.
  double m = 0;
  for (int i = 0; i < 2; ++i) {
    const double dx = (static_cast<double>(p[2 * i]) - 2.0 * p[2 * i + 2] + p[2 * i + 4]) * scale;
    const double dy = (static_cast<double>(p[2 * i + 1]) - 2.0 * p[2 * i + 3] + p[2 * i + 5]) * scale;
    m = std::fmax(m, std::sqrt(dx * dx + dy * dy));
  }
  const double pieces = m < kCurveTolerance / 4 ? 1 : 2 * std::sqrt(2 * m / kCurveTolerance);
  c.pieces = pieces <= kMaxCurvePieces ? pieces : kMaxCurvePieces;  // NaN also takes the bound
  // A chord of no length is never flat enough: such a curve is split to the bottom.
  const double chord = std::hypot(static_cast<double>(p[6]) - p[0], static_cast<double>(p[7]) - p[1]) * scale;
  c.steps = chord > 1e-6 ? 2 * c.pieces - 1 : kMaxCurveSteps;
  return c;
}

// Pieces of a half circle of the radius (pixels) within the arc tolerance, as a round join or cap
// is drawn.
double arc_pieces(double radius) {
  const double angle = 2 * std::acos(radius / (radius + kArcTolerance));
  const double pieces = std::ceil(3.14159265358979 / angle);
  if (!(radius > 0) || pieces < 2) return 2;
  return pieces <= kMaxArcPieces ? pieces : kMaxArcPieces;
}

// The bound for a whole picture.
struct SvgWork {
  double rowWork = 0;
  double splits = 0;
};

// The fill: each path's curves, a curve crossing a row at most 3 times (a cubic equation has at
// most 3 roots, and its pieces' ends lie on it), and the closing edge.
void fill_work(const NSVGshape& shape, double scale, long rows, SvgWork& work) {
  PassWork pass;
  pass.rows = rows;
  for (const NSVGpath* path = shape.paths; path != nullptr; path = path->next) {
    if (path->npts < 1) continue;
    double top = path->pts[1] * scale, bottom = top;
    for (int i = 0; i + 3 < path->npts; i += 3) {
      const Curve c = curve_at(&path->pts[2 * i], scale);
      pass.Add(c.top, c.bottom, std::fmin(3, c.pieces));
      work.splits += c.steps;
      top = std::fmin(top, c.top);
      bottom = std::fmax(bottom, c.bottom);
    }
    pass.Add(top, bottom, 1);
  }
  work.rowWork += pass.RowWork();
}

// The stroke: both sides of every piece, each with its join (an arc or a corner, crossing a row at
// most twice), within the reach of a join from the curve; the caps of every path or dash over the
// shape's extent.
void stroke_work(const NSVGshape& shape, double scale, long rows, SvgWork& work) {
  const double radius = static_cast<double>(shape.strokeWidth) * scale / 2;
  if (!(radius > 0.005)) return;  // the rasterizer draws no stroke this thin
  const bool round = shape.strokeLineJoin == NSVG_JOIN_ROUND || shape.strokeLineCap == NSVG_CAP_ROUND;
  // A miter reaches up to its limit times the half width from the curve, a square cap √2 times.
  const double reach =
      radius * (shape.strokeLineJoin == NSVG_JOIN_MITER ? std::fmax(1.5, static_cast<double>(shape.miterLimit)) : 1.5);
  const double arcs = round ? arc_pieces(radius) : 4;
  PassWork pass;
  pass.rows = rows;
  double top = 0, bottom = 0, paths = 0;
  bool any = false;
  for (const NSVGpath* path = shape.paths; path != nullptr; path = path->next) {
    ++paths;
    for (int i = 0; i + 3 < path->npts; i += 3) {
      const Curve c = curve_at(&path->pts[2 * i], scale);
      pass.Add(c.top - reach, c.bottom + reach, 6 * c.pieces);
      work.splits += c.steps + 2 * c.pieces * arcs;
      top = any ? std::fmin(top, c.top) : c.top;
      bottom = any ? std::fmax(bottom, c.bottom) : c.bottom;
      any = true;
    }
  }
  const double caps = std::fmax(paths, dash_count(shape));
  pass.Add(top - reach, bottom + reach, 4 * caps);
  work.splits += caps * 2 * arcs;
  work.rowWork += pass.RowWork();
}

}  // namespace

// Whether rasterizing the picture at scale into rows of pixels stays within the bounds; work
// receives the estimate up to the shape that exceeded them.
static bool svg_work_bounded(const NSVGimage& image, double scale, int height, SvgWork& work) {
  const long rows = static_cast<long>(height) * kSubsamples;
  for (const NSVGshape* shape = image.shapes; shape != nullptr; shape = shape->next) {
    if (!(shape->flags & NSVG_FLAGS_VISIBLE)) continue;
    if (shape->fill.type != NSVG_PAINT_NONE) fill_work(*shape, scale, rows, work);
    if (shape->stroke.type != NSVG_PAINT_NONE) stroke_work(*shape, scale, rows, work);
    if (!(work.rowWork <= kMaxSvgRowWork && work.splits <= kMaxSvgSplits)) return false;
  }
  return true;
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
  SvgWork work;
  if (!svg_work_bounded(*doc, scale, static_cast<int>(h), work)) return false;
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
