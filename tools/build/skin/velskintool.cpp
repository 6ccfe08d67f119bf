// velskintool.cpp - the skin's build-host tool: SVG to PNG at a scale, QR matrix to JPEG, image to PGM.
//
//   velskintool svg2png SRC.svg OUT.png PERCENT [OUT.png PERCENT ...]
//   velskintool qr2jpg  MATRIX.png OUT.jpg SIDE [OUT.jpg SIDE ...]
//   velskintool pgm     IMAGE OUT.pgm
//
// svg2png: the picture at PERCENT of its size, each side rounded half away from zero (a 46-pixel
// strip becomes 58 at 125 %), the two axes scaled apart so the rounded size is filled exactly.
// qr2jpg: MATRIX holds one pixel per module without quiet zone (qrencode -s 1 -m 0); each output is
// a SIDE x SIDE white square holding the code with whole-pixel modules and at least one module of
// quiet zone, so the code stays crisp at every size. pgm: any raster stb_image reads, as 8-bit grey.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb_image.h>
#include <zlib.h>
// stb_image_write deflates its PNG data through zlib at the highest level (about 40 % smaller than
// its own compressor): the skin travels inside the setup program.
static unsigned char* zlib_compress(unsigned char* data, int size, int* out_size, int level);
#define STBIW_ZLIB_COMPRESS zlib_compress
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#define NANOSVG_IMPLEMENTATION
#include <nanosvg/nanosvg.h>
#define NANOSVGRAST_IMPLEMENTATION
#include <nanosvg/nanosvgrast.h>

static unsigned char* zlib_compress(unsigned char* data, int size, int* out_size, int /*level*/) {
  z_stream s{};
  if (size < 0 || deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return nullptr;
  const uLong room = deflateBound(&s, static_cast<uLong>(size));
  unsigned char* out = static_cast<unsigned char*>(STBIW_MALLOC(room));
  s.next_in = data;
  s.avail_in = static_cast<uInt>(size);
  s.next_out = out;
  s.avail_out = static_cast<uInt>(room);
  const bool done = out && deflate(&s, Z_FINISH) == Z_STREAM_END;
  *out_size = static_cast<int>(s.total_out);
  deflateEnd(&s);
  if (!done) {
    STBIW_FREE(out);
    return nullptr;
  }
  return out;
}

namespace {

const int kMaxSide = 8192;
const int kQuietModules = 1;
const int kJpegQuality = 90;
const unsigned char kDark[3] = {0x20, 0x20, 0x20};

using ImagePtr = std::unique_ptr<NSVGimage, void (*)(NSVGimage*)>;

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  return true;
}

int round_half_away(double v) { return static_cast<int>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

bool parse_int(const char* text, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v <= 0 || v > kMaxSide) return false;
  out = static_cast<int>(v);
  return true;
}

// nanosvg scales both axes alike; a group around the whole document carries the extra factor of
// one axis. The parser changes the text it reads, so each parse gets its own copy.
ImagePtr parse_svg(std::string text, double sx, double sy) {
  const size_t root = text.find("<svg");
  const size_t open_end = root == std::string::npos ? root : text.find('>', root);
  const size_t close = text.rfind("</svg>");
  if (open_end == std::string::npos || close == std::string::npos || close < open_end)
    return ImagePtr(nullptr, nsvgDelete);
  char group[128];
  std::snprintf(group, sizeof group, "<g transform=\"matrix(%.9f 0 0 %.9f 0 0)\">", sx, sy);
  text.insert(close, "</g>");
  text.insert(open_end + 1, group);
  return ImagePtr(nsvgParse(&text[0], "px", 96.0f), nsvgDelete);
}

// Smooth pictures compress best with differing row filters (often none at all, where whole rows
// repeat): the choices that decode fast (none, Sub, Up) are tried and the smallest file kept;
// Average and Paeth cost the dialog several milliseconds per background to undo.
bool write_smallest_png(const std::vector<unsigned char>& rgba, int w, int h, const std::string& out_path) {
  std::unique_ptr<unsigned char, void (*)(void*)> best(nullptr, std::free);
  int best_size = 0;
  for (int filter = 0; filter <= 2; ++filter) {
    stbi_write_force_png_filter = filter;
    int size = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> png(stbi_write_png_to_mem(rgba.data(), w * 4, w, h, 4, &size),
                                                        std::free);
    if (png && (!best || size < best_size)) {
      best = std::move(png);
      best_size = size;
    }
  }
  if (!best) return false;
  std::ofstream out(out_path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(best.get()), best_size);
  return static_cast<bool>(out);
}

bool render_svg(const std::string& text, int percent, const std::string& out_path) {
  ImagePtr probe = parse_svg(text, 1.0, 1.0);
  if (!probe || probe->width < 1 || probe->height < 1) return false;
  const int w = round_half_away(probe->width * percent / 100.0);
  const int h = round_half_away(probe->height * percent / 100.0);
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return false;
  ImagePtr doc = parse_svg(text, w / static_cast<double>(probe->width), h / static_cast<double>(probe->height));
  std::unique_ptr<NSVGrasterizer, void (*)(NSVGrasterizer*)> rast(nsvgCreateRasterizer(), nsvgDeleteRasterizer);
  if (!doc || !rast) return false;
  std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4, 0);
  nsvgRasterize(rast.get(), doc.get(), 0, 0, 1.0f, rgba.data(), w, h, w * 4);
  return write_smallest_png(rgba, w, h, out_path);
}

int cmd_svg2png(int argc, char** argv) {
  if (argc < 5 || argc % 2 == 0) return 2;
  std::string text;
  if (!read_file(argv[2], text)) {
    std::fprintf(stderr, "velskintool: cannot read %s\n", argv[2]);
    return 1;
  }
  for (int i = 3; i + 1 < argc; i += 2) {
    int percent = 0;
    if (!parse_int(argv[i + 1], percent) || !render_svg(text, percent, argv[i])) {
      std::fprintf(stderr, "velskintool: %s at %s %% to %s failed\n", argv[2], argv[i + 1], argv[i]);
      return 1;
    }
  }
  return 0;
}

struct Matrix {
  int side = 0;
  std::vector<bool> dark;
};

bool load_matrix(const char* path, Matrix& out) {
  int w = 0, h = 0, channels = 0;
  unsigned char* px = stbi_load(path, &w, &h, &channels, 1);
  if (!px) return false;
  const std::unique_ptr<unsigned char, void (*)(void*)> owner(px, stbi_image_free);
  if (w != h || w < 21 || w > 177) return false;  // the sizes a QR code can have
  out.side = w;
  out.dark.resize(static_cast<size_t>(w) * w);
  for (size_t i = 0; i < out.dark.size(); ++i) out.dark[i] = px[i] < 128;
  return true;
}

bool write_code(const Matrix& m, int side, const char* out_path) {
  const int module = side / (m.side + 2 * kQuietModules);
  if (module < 1) return false;
  const int origin = (side - module * m.side) / 2;
  std::vector<unsigned char> rgb(static_cast<size_t>(side) * side * 3, 0xFF);
  for (int y = 0; y < side; ++y) {
    const int my = (y - origin) / module;
    if (y < origin || my >= m.side) continue;
    for (int x = origin; x < origin + module * m.side; ++x) {
      if (!m.dark[static_cast<size_t>(my) * m.side + (x - origin) / module]) continue;
      std::memcpy(&rgb[(static_cast<size_t>(y) * side + x) * 3], kDark, 3);
    }
  }
  return stbi_write_jpg(out_path, side, side, 3, rgb.data(), kJpegQuality) != 0;
}

int cmd_qr2jpg(int argc, char** argv) {
  if (argc < 5 || argc % 2 == 0) return 2;
  Matrix m;
  if (!load_matrix(argv[2], m)) {
    std::fprintf(stderr, "velskintool: %s is no QR matrix\n", argv[2]);
    return 1;
  }
  for (int i = 3; i + 1 < argc; i += 2) {
    int side = 0;
    if (!parse_int(argv[i + 1], side) || !write_code(m, side, argv[i])) {
      std::fprintf(stderr, "velskintool: code of %s at %s pixels failed\n", argv[i], argv[i + 1]);
      return 1;
    }
  }
  return 0;
}

int cmd_pgm(int argc, char** argv) {
  if (argc != 4) return 2;
  int w = 0, h = 0, channels = 0;
  unsigned char* px = stbi_load(argv[2], &w, &h, &channels, 1);
  if (!px) {
    std::fprintf(stderr, "velskintool: %s does not decode\n", argv[2]);
    return 1;
  }
  const std::unique_ptr<unsigned char, void (*)(void*)> owner(px, stbi_image_free);
  std::ofstream out(argv[3], std::ios::binary);
  out << "P5\n" << w << ' ' << h << "\n255\n";
  out.write(reinterpret_cast<const char*>(px), static_cast<std::streamsize>(w) * h);
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  int rc = 2;
  if (cmd == "svg2png") rc = cmd_svg2png(argc, argv);
  else if (cmd == "qr2jpg") rc = cmd_qr2jpg(argc, argv);
  else if (cmd == "pgm") rc = cmd_pgm(argc, argv);
  if (rc == 2)
    std::fprintf(stderr,
                 "usage: velskintool svg2png SRC.svg OUT.png PERCENT [...] | qr2jpg MATRIX.png OUT.jpg SIDE [...] |"
                 " pgm IMAGE OUT.pgm\n");
  return rc;
}
