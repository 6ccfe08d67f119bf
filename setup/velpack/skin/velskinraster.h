// velskinraster.h - the skin's pictures made at pack time: an SVG rasterised at a scale into the
// smallest PNG zlib gives, and a QR matrix drawn into a JPEG. Pure code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct VelRasterResult {
  bool ok = false;
  std::string message;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> png;  // or the JPEG
};

// The SVG at percent of its size: each side rounded half away from zero (46 px at 125 % is 58),
// the two axes scaled apart so that the rounded size is filled exactly.
VelRasterResult VelRasterizeSvg(const std::string& svgText, int percent);

// RGBA pixels (width * 4 bytes a row) as PNG, the row filters chosen for the smallest file; zlib at
// its best level. Empty on a size out of range.
std::vector<uint8_t> VelEncodePng(const std::vector<uint8_t>& rgba, int width, int height);

// A side x side white JPEG holding the code (rows of dark modules, no quiet zone in the matrix):
// whole-pixel modules, at least one module of quiet zone, centred.
VelRasterResult VelRenderQrJpeg(const std::vector<std::vector<bool>>& matrix, int side);
