// velskinbuild.h - the skin archive made from a skin folder (layout and font documents, SVG
// pictures rasterised at the DPI steps, ready pictures) or taken from a ready zip; checked first.
// Pure code.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct VelSkinInput {
  std::filesystem::path source;                                 // a folder, or a file ending in .zip
  const std::vector<std::vector<bool>>* qrMatrix = nullptr;     // the project's QR link, no quiet zone
};

struct VelSkinResult {
  bool ok = false;
  std::string message;  // every fault, one a line
  std::vector<uint8_t> zip;
};

// The scales the raster pictures are made at; 100 is "Image/NAME.png", p "Image/NAME@p.png".
constexpr int kVelSkinPercents[] = {100, 125, 150, 175, 200};
// The side of the QR picture, in pixels.
constexpr int kVelSkinQrSide = 156;

// From a folder: "*.xml" (any folder but raster/ and Image/) as they are, "raster/NAME.svg" as
// "Image/NAME.png" at every scale, "Image/*" as they are; other files are no part of the skin.
// From a zip: checked, then its bytes as they are (the QR picture is then the zip's own).
VelSkinResult VelBuildSkin(const VelSkinInput& input);
