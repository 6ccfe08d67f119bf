// velskinraster.cpp - SVG to PNG with nanosvg and zlib, QR matrix to JPEG with stb_image_write.
#include "velskinraster.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// The libraries' code itself is compiled once for the packer in codecs/velpackcodecs.cpp.
#define SDLCALL
#include <stb_image_write.h>
#include <nanosvg/nanosvg.h>
#include <nanosvg/nanosvgrast.h>

namespace {

// The largest width or height accepted for a PNG, a rasterised SVG and the QR picture side.
const int kMaxSide = 8192;
// Light modules kept around the code on each side, counted when the module size is computed.
const int kQuietModules = 1;
const int kJpegQuality = 90;
// The colour of dark modules; light ones stay at the buffer's 0xFF white.
const unsigned char kDark[3] = {0x20, 0x20, 0x20};

using ImagePtr = std::unique_ptr<NSVGimage, void (*)(NSVGimage*)>;

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int round_half_away(double v) { return static_cast<int>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

// nanosvg scales both axes alike; a group around the whole document carries the extra factor of
// one axis. The parser changes the text it reads, so each parse gets its own copy.
ImagePtr parse_svg(std::string text, double sx, double sy) {
  // The group is inserted before the root's '>' ends, but the closing tag is inserted first.
  // Because close lies after open_end, the first insertion leaves open_end valid. Example group:
  // matrix(1.242424242 0 0 1.250000000 0 0).
  const size_t root = text.find("<svg");
  const size_t open_end = root == std::string::npos ? root : text.find('>', root);
  const size_t close = text.rfind("</svg>");
  if (open_end == std::string::npos || close == std::string::npos || close < open_end)
    return ImagePtr(nullptr, nsvgDelete);
  char group[128];
  std::snprintf(group, sizeof group, "<g transform=\"matrix(%.9f 0 0 %.9f 0 0)\">", sx, sy);
  text.insert(close, "</g>");
  text.insert(open_end + 1, group);
  // The size is read in px at 96 DPI.
  return ImagePtr(nsvgParse(&text[0], "px", 96.0f), nsvgDelete);
}

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
  // Big-endian, as PNG stores its integers.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The CRC covers the chunk type and data but not the length field.
void put_chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
  put_be32(out, static_cast<uint32_t>(size));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, out.data() + start, static_cast<uInt>(out.size() - start));
  put_be32(out, static_cast<uint32_t>(crc));
}

// The settings are level 9, a 15-bit window and memLevel 9. The output is sized by deflateBound,
// so a single Z_FINISH call completes the stream. Any failure returns an empty vector, which
// callers treat as no result.
std::vector<uint8_t> deflate_best(const std::vector<uint8_t>& raw) {
  z_stream s{};
  if (deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::vector<uint8_t> out(deflateBound(&s, static_cast<uLong>(raw.size())));
  s.next_in = const_cast<Bytef*>(raw.data());
  s.avail_in = static_cast<uInt>(raw.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  const bool done = deflate(&s, Z_FINISH) == Z_STREAM_END;
  out.resize(s.total_out);
  deflateEnd(&s);
  return done ? out : std::vector<uint8_t>();
}

// One row filtered: 0 none, 1 Sub, 2 Up. Only those three: Average and Paeth cost the dialog
// several milliseconds per background to undo.
void filter_row(int filter, const uint8_t* row, const uint8_t* prior, size_t n, int bpp, uint8_t* out) {
  // The arithmetic wraps modulo 256. "left" is the byte one pixel back (bpp bytes); it is 0 in the
  // first pixel. "up" is 0 on the first row.
  for (size_t i = 0; i < n; ++i) {
    const uint8_t left = i >= static_cast<size_t>(bpp) ? row[i - bpp] : 0;
    const uint8_t up = prior ? prior[i] : 0;
    out[i] = static_cast<uint8_t>(row[i] - (filter == 1 ? left : filter == 2 ? up : 0));
  }
}

// The usual estimate of what compresses best: the smallest sum of bytes taken as signed.
uint64_t row_cost(const uint8_t* bytes, size_t n) {
  // Bytes count as signed, so 0xFF costs 1 and 0x80 costs 128.
  uint64_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += static_cast<uint64_t>(std::abs(static_cast<int8_t>(bytes[i])));
  return sum;
}

// The filtered image data: filter -1 picks per row by row_cost, else the one filter throughout.
std::vector<uint8_t> filter_image(const std::vector<uint8_t>& pixels, int width, int height, int bpp, int filter) {
  // Each output row is its filter type byte followed by the filtered bytes. In adaptive mode, ties
  // keep the lower filter number. The swap keeps the winning row in best, and candidate's old
  // buffer is reused for the next try.
  const size_t stride = static_cast<size_t>(width) * bpp;
  std::vector<uint8_t> raw;
  raw.reserve((stride + 1) * height);
  std::vector<uint8_t> candidate(stride), best(stride);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels.data() + stride * y;
    const uint8_t* prior = y > 0 ? row - stride : nullptr;
    int chosen = filter;
    if (filter < 0) {
      uint64_t best_cost = UINT64_MAX;
      for (int f = 0; f <= 2; ++f) {
        filter_row(f, row, prior, stride, bpp, candidate.data());
        const uint64_t cost = row_cost(candidate.data(), stride);
        if (cost < best_cost) {
          best_cost = cost;
          chosen = f;
          best.swap(candidate);
        }
      }
    } else {
      filter_row(filter, row, prior, stride, bpp, best.data());
    }
    raw.push_back(static_cast<uint8_t>(chosen));
    raw.insert(raw.end(), best.begin(), best.end());
  }
  return raw;
}

// RGBA without a translucent pixel travels as RGB: a quarter less to compress, the same picture.
bool is_opaque(const std::vector<uint8_t>& rgba) {
  // The alpha bytes sit at indexes 3, 7, 11 and so on.
  for (size_t i = 3; i < rgba.size(); i += 4)
    if (rgba[i] != 0xFF) return false;
  return true;
}

}  // namespace

// Four encodings are tried (adaptive, None, Sub, Up), and the smallest deflated result is kept.
// The IHDR holds bit depth 8, colour type 2 (RGB) or 6 (RGBA), and zero compression, filter and
// interlace methods. For example, a 100x50 opaque image deflates 50 rows of 1 + 300 bytes.
std::vector<uint8_t> VelEncodePng(const std::vector<uint8_t>& rgba, int width, int height) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
      rgba.size() != static_cast<size_t>(width) * height * 4)
    return {};
  const bool opaque = is_opaque(rgba);
  const int bpp = opaque ? 3 : 4;
  std::vector<uint8_t> pixels;
  if (opaque) {
    pixels.reserve(rgba.size() / 4 * 3);
    for (size_t i = 0; i < rgba.size(); i += 4) pixels.insert(pixels.end(), &rgba[i], &rgba[i] + 3);
  }
  const std::vector<uint8_t>& source = opaque ? pixels : rgba;
  std::vector<uint8_t> best;
  for (int filter = -1; filter <= 2; ++filter) {
    std::vector<uint8_t> data = deflate_best(filter_image(source, width, height, bpp, filter));
    if (!data.empty() && (best.empty() || data.size() < best.size())) best.swap(data);
  }
  if (best.empty()) return {};
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  put_be32(header, static_cast<uint32_t>(width));
  put_be32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, static_cast<uint8_t>(opaque ? 2 : 6), 0, 0, 0});
  put_chunk(png, "IHDR", header.data(), header.size());
  put_chunk(png, "IDAT", best.data(), best.size());
  put_chunk(png, "IEND", nullptr, 0);
  return png;
}

// A first parse at scale 1 gives the natural size, which is rounded to the target size. The second
// parse scales each axis to fill exactly w by h. A 33-pixel-wide picture at 125 % is 41.25,
// rounded to 41, so sx is 41/33.
VelRasterResult VelRasterizeSvg(const std::string& svgText, int percent) {
  VelRasterResult result;
  ImagePtr probe = parse_svg(svgText, 1.0, 1.0);
  if (!probe || probe->width < 1 || probe->height < 1) {
    result.message = "is no SVG picture nanosvg reads (no <svg> element with a size)";
    return result;
  }
  const int w = round_half_away(probe->width * percent / 100.0);
  const int h = round_half_away(probe->height * percent / 100.0);
  if (percent < 1 || w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) {
    result.message = "is too large or too small at " + std::to_string(percent) + " %";
    return result;
  }
  ImagePtr doc = parse_svg(svgText, w / static_cast<double>(probe->width), h / static_cast<double>(probe->height));
  std::unique_ptr<NSVGrasterizer, void (*)(NSVGrasterizer*)> rast(nsvgCreateRasterizer(), nsvgDeleteRasterizer);
  if (!doc || !rast) {
    result.message = "does not rasterise";
    return result;
  }
  // The buffer starts fully transparent. The rasterizer scale is 1 because the inserted group
  // already scales the drawing.
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0);
  nsvgRasterize(rast.get(), doc.get(), 0, 0, 1.0f, rgba.data(), w, h, w * 4);
  result.png = VelEncodePng(rgba, w, h);
  result.ok = !result.png.empty();
  if (!result.ok) result.message = "does not encode as PNG";
  result.width = w;
  result.height = h;
  return result;
}

namespace {

// The stb_image_write output callback; it appends each block of bytes to the vector passed as
// context.
void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

// The module size is side / (n + 2 quiet modules): 156 pixels with n = 25 gives 5. The 125-pixel
// code is then centred at origin (156 - 125) / 2 = 15. Each pixel maps to its module by integer
// division.
VelRasterResult VelRenderQrJpeg(const std::vector<std::vector<bool>>& matrix, int side) {
  VelRasterResult result;
  const int n = static_cast<int>(matrix.size());
  bool square = n >= 21 && n <= 177;  // the sizes a QR code can have
  for (const std::vector<bool>& row : matrix) square = square && static_cast<int>(row.size()) == n;
  if (!square) {
    result.message = "the QR matrix is not a square of 21 to 177 modules";
    return result;
  }
  const int module = side > 0 && side <= kMaxSide ? side / (n + 2 * kQuietModules) : 0;
  if (module < 1) {
    result.message = "the QR code does not fit " + std::to_string(side) + " pixels";
    return result;
  }
  const int origin = (side - module * n) / 2;
  std::vector<uint8_t> rgb(static_cast<size_t>(side) * side * 3, 0xFF);
  for (int y = origin; y < origin + module * n; ++y) {
    const std::vector<bool>& row = matrix[(y - origin) / module];
    for (int x = origin; x < origin + module * n; ++x)
      if (row[(x - origin) / module]) std::memcpy(&rgb[(static_cast<size_t>(y) * side + x) * 3], kDark, 3);
  }
  // The JPEG bytes are collected into result.png through append_bytes.
  if (!stbi_write_jpg_to_func(append_bytes, &result.png, side, side, 3, rgb.data(), kJpegQuality)) {
    result.message = "the QR code does not encode as JPEG";
    result.png.clear();
    return result;
  }
  result.ok = true;
  result.width = result.height = side;
  return result;
}
