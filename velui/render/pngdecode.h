// pngdecode.h - the fast path for the common PNG kinds, decoded row by row. Pure code.
#pragma once
#include <cstddef>

#include "imagepixels.h"

namespace VelUI {

// Receives a decoded image: its size once, then every row, top first, as RGBA bytes.
class PngRowSink {
 public:
  virtual ~PngRowSink() = default;
  // False stops the decoding (no room for the image).
  virtual bool Begin(int width, int height) = 0;
  // rgba holds width pixels and is valid during the call only.
  virtual void Row(int y, const unsigned char* rgba) = 0;
};

// Decodes 8-bit, non-interlaced grey, grey+alpha, RGB, RGBA and palette PNGs (with tRNS where
// the kind allows it) to exactly the pixels stb_image gives. False means not handled here:
// another kind, an unusual chunk order, or damaged data; rows delivered so far are then void
// and the caller asks stb_image, which decides.
bool DecodePngRows(const unsigned char* bytes, size_t size, PngRowSink& sink);

// The same into an RGBA image (left empty when not handled).
bool DecodePng(const unsigned char* bytes, size_t size, RgbaImage& out);

}  // namespace VelUI
