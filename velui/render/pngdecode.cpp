// pngdecode.cpp - PNG chunks, zlib inflate one row at a time, unfiltering, and RGBA rows the way
// stb_image makes them. Whatever stb_image would treat differently or refuse is not taken here.
#include "pngdecode.h"

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace VelUI {

namespace {

const unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
// Deflate yields at most 1032 bytes per input byte: a longer claim cannot be complete.
const uint64_t kMaxInflateRatio = 1032;

constexpr uint32_t chunk_id(char a, char b, char c, char d) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) | static_cast<unsigned char>(d);
}
const uint32_t kHeader = chunk_id('I', 'H', 'D', 'R');
const uint32_t kPalette = chunk_id('P', 'L', 'T', 'E');
const uint32_t kTransparency = chunk_id('t', 'R', 'N', 'S');
const uint32_t kData = chunk_id('I', 'D', 'A', 'T');
const uint32_t kEnd = chunk_id('I', 'E', 'N', 'D');
// Bit 5 of a chunk type's first letter: set for chunks a decoder may skip.
const uint32_t kAncillaryBit = 1u << 29;

uint32_t be32(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

struct Span {
  const unsigned char* data;
  size_t size;
};

// What the chunk walk found.
struct PngLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  int colourType = 0;
  int channels = 0;  // samples per pixel in the stream
  unsigned char palette[256 * 4] = {};  // RGBA
  unsigned paletteSize = 0;
  bool sawPalette = false;
  bool sawTransparency = false;
  bool sawData = false;
  bool hasKey = false;
  unsigned char key[3] = {0, 0, 0};
  std::vector<Span> data;  // the IDAT payloads that are not empty
  uint64_t dataBytes = 0;
};

bool read_header(const unsigned char* d, uint32_t length, PngLayout& png) {
  if (length != 13) return false;
  png.width = be32(d);
  png.height = be32(d + 4);
  // Bit depth 8; compression, filter method and interlace all 0.
  if (d[8] != 8 || d[10] != 0 || d[11] != 0 || d[12] != 0) return false;
  if (png.width == 0 || png.height == 0 || png.width > static_cast<uint32_t>(kMaxImageSide) ||
      png.height > static_cast<uint32_t>(kMaxImageSide))
    return false;
  png.colourType = d[9];
  switch (png.colourType) {
    case 0: png.channels = 1; break;
    case 2: png.channels = 3; break;
    case 3: png.channels = 1; break;
    case 4: png.channels = 2; break;
    case 6: png.channels = 4; break;
    default: return false;
  }
  return true;
}

// stb_image checks a PLTE in any image; a second one or one after the data is left to it.
bool read_palette(const unsigned char* d, uint32_t length, PngLayout& png) {
  if (png.sawPalette || png.sawData || length > 256 * 3 || length % 3 != 0) return false;
  png.sawPalette = true;
  png.paletteSize = length / 3;
  for (unsigned i = 0; i < png.paletteSize; ++i) {
    std::memcpy(&png.palette[i * 4], d + i * 3, 3);
    png.palette[i * 4 + 3] = 255;
  }
  return true;
}

bool read_transparency(const unsigned char* d, uint32_t length, PngLayout& png) {
  if (png.sawTransparency || png.sawData) return false;
  png.sawTransparency = true;
  if (png.colourType == 3) {
    if (png.paletteSize == 0 || length > png.paletteSize) return false;
    for (uint32_t i = 0; i < length; ++i) png.palette[i * 4 + 3] = d[i];
    return true;
  }
  // A key in an image that has alpha is an error to stb_image.
  if (png.channels % 2 == 0 || length != static_cast<uint32_t>(png.channels) * 2) return false;
  // stb_image compares the low byte of each 16-bit key sample.
  for (int k = 0; k < png.channels; ++k) png.key[k] = d[k * 2 + 1];
  png.hasKey = true;
  return true;
}

bool add_data(const unsigned char* d, uint32_t length, PngLayout& png) {
  if (png.colourType == 3 && png.paletteSize == 0) return false;
  png.sawData = true;
  if (length == 0) return true;
  png.data.push_back(Span{d, length});
  png.dataBytes += length;
  return true;
}

// Every chunk up to IEND, each inside the input with its CRC (not checked, as stb_image does not).
bool walk_chunks(const unsigned char* bytes, size_t size, PngLayout& png) {
  if (size < sizeof kSignature || std::memcmp(bytes, kSignature, sizeof kSignature) != 0) return false;
  size_t pos = sizeof kSignature;
  bool first = true;
  for (;;) {
    if (size - pos < 8) return false;
    const uint32_t length = be32(bytes + pos);
    const uint32_t type = be32(bytes + pos + 4);
    if (type == kEnd) return !first && png.dataBytes > 0;
    if (size - pos < 12 || length > size - pos - 12) return false;
    if (first != (type == kHeader)) return false;  // IHDR first, and only there
    first = false;
    const unsigned char* d = bytes + pos + 8;
    bool ok = false;
    switch (type) {
      case kHeader: ok = read_header(d, length, png); break;
      case kPalette: ok = read_palette(d, length, png); break;
      case kTransparency: ok = read_transparency(d, length, png); break;
      case kData: ok = add_data(d, length, png); break;
      default: ok = (type & kAncillaryBit) != 0; break;  // unknown critical chunks (CgBI too) are not ours
    }
    if (!ok) return false;
    pos += 12 + static_cast<size_t>(length);
  }
}

// The zlib stream across the IDAT payloads, read in exact amounts.
class Inflater {
 public:
  explicit Inflater(const std::vector<Span>& parts) : parts_(parts) {
    std::memset(&zs_, 0, sizeof zs_);
    ready_ = inflateInit(&zs_) == Z_OK;
    // stb_image, whose verdict this path keeps, does not check the stream's Adler-32 either; it is
    // a fifth of the inflating time of a large image.
    if (ready_) inflateValidate(&zs_, 0);
  }
  ~Inflater() {
    if (ready_) inflateEnd(&zs_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  bool Ready() const { return ready_; }

  // Exactly n more bytes, else false (damaged, or the stream ends sooner).
  bool Read(unsigned char* out, size_t n) {
    if (ended_) return false;
    zs_.next_out = out;
    zs_.avail_out = static_cast<uInt>(n);
    while (zs_.avail_out > 0) {
      const int rc = step();
      if (rc == Z_STREAM_END) {
        ended_ = true;
        return zs_.avail_out == 0;
      }
      if (rc != Z_OK) return false;
    }
    return true;
  }

  // The stream ends here, checksum included, with nothing more to inflate.
  bool AtEnd() {
    if (ended_) return true;
    unsigned char extra = 0;
    zs_.next_out = &extra;
    zs_.avail_out = 1;
    for (;;) {
      const int rc = step();
      if (rc == Z_STREAM_END) return zs_.avail_out == 1;
      if (rc != Z_OK || zs_.avail_out == 0) return false;
    }
  }

 private:
  // One inflate call, fed the next payload when the current one is used up; Z_BUF_ERROR when
  // all input is gone.
  int step() {
    if (zs_.avail_in == 0 && next_ < parts_.size()) {
      zs_.next_in = const_cast<unsigned char*>(parts_[next_].data);
      zs_.avail_in = static_cast<uInt>(parts_[next_].size);
      ++next_;
    }
    return inflate(&zs_, Z_NO_FLUSH);
  }

  z_stream zs_;
  const std::vector<Span>& parts_;
  size_t next_ = 0;
  bool ready_ = false;
  bool ended_ = false;
};

// The predictor of the neighbour closest to left + up - upper left; ties go left, then up.
// Written with masks: which neighbour wins depends on the picture, and branches mispredict.
inline unsigned paeth(unsigned a, unsigned b, unsigned c) {
  const int p = static_cast<int>(b) - static_cast<int>(c);
  const int q = static_cast<int>(a) - static_cast<int>(c);
  const int pa = std::abs(p), pb = std::abs(q), pc = std::abs(p + q);
  const unsigned takeB = 0u - static_cast<unsigned>(pb <= pc);
  const unsigned takeA = 0u - static_cast<unsigned>((pa <= pb) & (pa <= pc));
  const unsigned bOrC = (b & takeB) | (c & ~takeB);
  return (a & takeA) | (bOrC & ~takeA);
}

#if defined(__SSE2__)
__m128i load4(const unsigned char* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

void store4(unsigned char* p, __m128i v) {
  const int32_t w = _mm_cvtsi128_si32(v);
  std::memcpy(p, &w, 4);
}

// Sub, Average and Paeth for 4-byte pixels, a whole pixel per step: the left neighbour is the
// only chain from one step to the next. False for the other filter types.
bool unfilter4_sse2(int filter, unsigned char* cur, const unsigned char* prior, size_t n) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero;
  switch (filter) {
    case 1:
      for (size_t i = 0; i < n; i += 4) store4(cur + i, a = _mm_add_epi8(load4(cur + i), a));
      return true;
    case 3: {
      const __m128i one = _mm_set1_epi8(1);
      for (size_t i = 0; i < n; i += 4) {
        const __m128i b = load4(prior + i);
        // avg_epu8 rounds up; (a + b) >> 1 rounds down.
        const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        store4(cur + i, a = _mm_add_epi8(load4(cur + i), mean));
      }
      return true;
    }
    case 4: {
      // In 16-bit lanes: the distances need nine bits and a sign.
      const __m128i low = _mm_set1_epi16(255);
      __m128i c = zero;
      for (size_t i = 0; i < n; i += 4) {
        const __m128i b = _mm_unpacklo_epi8(load4(prior + i), zero);
        const __m128i x = _mm_unpacklo_epi8(load4(cur + i), zero);
        const __m128i p = _mm_sub_epi16(b, c);
        const __m128i q = _mm_sub_epi16(a, c);
        const __m128i pq = _mm_add_epi16(p, q);
        const __m128i pa = _mm_max_epi16(p, _mm_sub_epi16(zero, p));
        const __m128i pb = _mm_max_epi16(q, _mm_sub_epi16(zero, q));
        const __m128i pc = _mm_max_epi16(pq, _mm_sub_epi16(zero, pq));
        const __m128i notB = _mm_cmpgt_epi16(pb, pc);
        const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
        const __m128i bOrC = _mm_or_si128(_mm_andnot_si128(notB, b), _mm_and_si128(notB, c));
        const __m128i predicted = _mm_or_si128(_mm_andnot_si128(notA, a), _mm_and_si128(notA, bOrC));
        a = _mm_and_si128(_mm_add_epi16(x, predicted), low);
        store4(cur + i, _mm_packus_epi16(a, a));
        c = b;
      }
      return true;
    }
    default:
      return false;
  }
}
#endif

// Undoes one row's filter in place; prior is the row above (zeros above the first row).
template <size_t kBpp>
bool unfilter(int filter, unsigned char* cur, const unsigned char* prior, size_t n) {
  switch (filter) {
    case 0:
      return true;
    case 1:
      for (size_t i = kBpp; i < n; ++i) cur[i] = static_cast<unsigned char>(cur[i] + cur[i - kBpp]);
      return true;
    case 2:
      for (size_t i = 0; i < n; ++i) cur[i] = static_cast<unsigned char>(cur[i] + prior[i]);
      return true;
    case 3:
      for (size_t i = 0; i < kBpp; ++i) cur[i] = static_cast<unsigned char>(cur[i] + (prior[i] >> 1));
      for (size_t i = kBpp; i < n; ++i)
        cur[i] = static_cast<unsigned char>(cur[i] + ((cur[i - kBpp] + prior[i]) >> 1));
      return true;
    case 4:
      for (size_t i = 0; i < kBpp; ++i) cur[i] = static_cast<unsigned char>(cur[i] + prior[i]);
      for (size_t i = kBpp; i < n; ++i)
        cur[i] = static_cast<unsigned char>(cur[i] + paeth(cur[i - kBpp], prior[i], prior[i - kBpp]));
      return true;
    default:
      return false;  // stb_image refuses other filter types
  }
}

bool unfilter_row(int channels, int filter, unsigned char* cur, const unsigned char* prior, size_t n) {
#if defined(__SSE2__)
  if (channels == 4 && unfilter4_sse2(filter, cur, prior, n)) return true;
#endif
  switch (channels) {
    case 1: return unfilter<1>(filter, cur, prior, n);
    case 2: return unfilter<2>(filter, cur, prior, n);
    case 3: return unfilter<3>(filter, cur, prior, n);
    default: return unfilter<4>(filter, cur, prior, n);
  }
}

// One unfiltered row as RGBA: the row itself for RGBA images, else written to out. Null for a
// palette index past the palette (stb_image's pixels are undefined there).
const unsigned char* to_rgba(const PngLayout& png, const unsigned char* in, unsigned char* out) {
  const size_t width = png.width;
  switch (png.colourType) {
    case 0:
      for (size_t x = 0; x < width; ++x, out += 4) {
        const unsigned char g = in[x];
        out[0] = out[1] = out[2] = g;
        out[3] = png.hasKey && g == png.key[0] ? 0 : 255;
      }
      break;
    case 2:
      for (size_t x = 0; x < width; ++x, in += 3, out += 4) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = png.hasKey && in[0] == png.key[0] && in[1] == png.key[1] && in[2] == png.key[2] ? 0 : 255;
      }
      break;
    case 3:
      for (size_t x = 0; x < width; ++x, out += 4) {
        if (in[x] >= png.paletteSize) return nullptr;
        std::memcpy(out, &png.palette[in[x] * 4u], 4);
      }
      break;
    case 4:
      for (size_t x = 0; x < width; ++x, in += 2, out += 4) {
        out[0] = out[1] = out[2] = in[0];
        out[3] = in[1];
      }
      break;
    default:
      return in;
  }
  return out - width * 4;
}

bool decode_rows(const PngLayout& png, PngRowSink& sink) {
  const size_t rowBytes = static_cast<size_t>(png.width) * static_cast<size_t>(png.channels);
  const size_t stride = rowBytes + 1;  // the filter type byte first
  if (static_cast<uint64_t>(png.height) * stride > png.dataBytes * kMaxInflateRatio + kMaxInflateRatio) return false;
  std::vector<unsigned char> scratch(2 * stride + static_cast<size_t>(png.width) * 4, 0);
  unsigned char* cur = scratch.data();
  unsigned char* prior = cur + stride;  // zeros: the row above the first
  unsigned char* rgba = prior + stride;
  Inflater inflater(png.data);
  if (!inflater.Ready() || !sink.Begin(static_cast<int>(png.width), static_cast<int>(png.height))) return false;
  for (uint32_t y = 0; y < png.height; ++y) {
    if (!inflater.Read(cur, stride) || !unfilter_row(png.channels, cur[0], cur + 1, prior + 1, rowBytes)) return false;
    const unsigned char* row = to_rgba(png, cur + 1, rgba);
    if (!row) return false;
    sink.Row(static_cast<int>(y), row);
    std::swap(cur, prior);
  }
  return inflater.AtEnd();
}

class RgbaSink : public PngRowSink {
 public:
  explicit RgbaSink(RgbaImage& out) : out_(out) {}
  bool Begin(int width, int height) override {
    out_.width = width;
    out_.height = height;
    out_.rgba.clear();
    out_.rgba.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    return true;
  }
  void Row(int, const unsigned char* rgba) override {
    out_.rgba.insert(out_.rgba.end(), rgba, rgba + static_cast<size_t>(out_.width) * 4);
  }

 private:
  RgbaImage& out_;
};

}  // namespace

bool DecodePngRows(const unsigned char* bytes, size_t size, PngRowSink& sink) {
  // stb_image takes at most INT_MAX bytes; larger inputs stay its verdict.
  if (!bytes || size > static_cast<size_t>(INT_MAX)) return false;
  try {
    PngLayout png;
    return walk_chunks(bytes, size, png) && decode_rows(png, sink);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool DecodePng(const unsigned char* bytes, size_t size, RgbaImage& out) {
  RgbaSink sink(out);
  if (DecodePngRows(bytes, size, sink)) return true;
  out = RgbaImage();
  return false;
}

}  // namespace VelUI
