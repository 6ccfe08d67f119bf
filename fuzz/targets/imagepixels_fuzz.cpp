// imagepixels_fuzz.cpp - skin images to pixels: raster formats through stb_image, SVG through
// nanosvg at the scales a window can have, then the premultiplication into BGRA words.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <stb_image.h>
#define SDLCALL
#include <nanosvg/nanosvg.h>

#include "fuzzinput.h"
#include "imagepixels.h"

using namespace VelUI;

static const double kScales[] = {0.5, 1.0, 1.25, 1.5, 1.75, 2.0};

// Images up to 8192 pixels a side are the product's limit; the fuzzer keeps to smaller ones so an
// input takes milliseconds, not seconds of decoding zeros.
constexpr int kFuzzSide = 512;

static void premultiply(const RgbaImage& image, uint32_t mask) {
  std::vector<uint32_t> words(static_cast<size_t>(image.width) * image.height);
  PremultiplyToBgra(image, mask, words.data());
}

static bool svg_small(const std::string& bytes, double scale) {
  // Zeros behind the text, as RenderSvg adds them: the parser may read past a value's end.
  std::string text = bytes + std::string(64, '\0');
  std::unique_ptr<NSVGimage, void (*)(NSVGimage*)> doc(nsvgParse(&text[0], "px", 96.0f), nsvgDelete);
  return doc && doc->width * scale <= kFuzzSide && doc->height * scale <= kFuzzSide;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t choice = in.Byte();
  const uint32_t mask = 0xFF000000u | in.Byte() << 16 | in.Byte() << 8 | in.Byte();
  const std::string bytes = in.Rest();
  const unsigned char* raw = reinterpret_cast<const unsigned char*>(bytes.data());
  RgbaImage image;
  if (choice % 2 == 0) {
    int w = 0, h = 0, channels = 0;
    // The size is asked of the decoder first, and it must not see what DecodeRaster refuses.
    if (bytes.empty() || !RasterBytesDecodable(raw, bytes.size()) ||
        !stbi_info_from_memory(raw, static_cast<int>(bytes.size()), &w, &h, &channels) ||
        w > kFuzzSide || h > kFuzzSide)
      return 0;
    if (DecodeRaster(raw, bytes.size(), image)) premultiply(image, mask);
  } else {
    const double scale = kScales[(choice / 2) % (sizeof kScales / sizeof kScales[0])];
    if (bytes.empty() || !svg_small(bytes, scale)) return 0;
    if (RenderSvg(raw, bytes.size(), scale, image)) premultiply(image, mask);
  }
  return 0;
}
