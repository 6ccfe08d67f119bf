// velsvgicon.h - an .ico file made from an SVG picture: the mark at the sizes a setup program shows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct CVelSvgIconResult {
  bool ok = false;
  std::string message;
  std::vector<uint8_t> ico;
};

// The picture fitted (centred, aspect kept) into 16, 24, 32, 48 and 256 pixel squares, each a
// 32-bit PNG image, in one .ico file. Same text, same bytes.
CVelSvgIconResult VelIconFromSvg(const std::string& svgText);
