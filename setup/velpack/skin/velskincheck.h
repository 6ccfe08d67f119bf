// velskincheck.h - a skin checked before anything is written: every document parses with the
// toolkit's markup parser, and names only pictures, font ids, includes and elements the skin and
// the toolkit have. Pure code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One markup document of the skin ("Layout/Layout.xml") and its bytes (UTF-8).
struct VelSkinDocument {
  std::string name;
  std::vector<uint8_t> bytes;
};

struct VelSkinFault {
  std::string file;
  int line = 0;    // 0: the fault has no position
  int column = 0;  // in UTF-16 code units, as the toolkit counts
  std::string text;
};

struct VelSkinCheckResult {
  bool ok = true;
  std::string message;              // every fault, one a line: "file:line:column: text"
  std::vector<VelSkinFault> faults;  // parse faults first, then the others; documents by name
};

// The picture the packer writes itself from the project's QR link; a layout may name it without
// the skin holding it (without a link the label draws nothing).
extern const char kVelSkinQrPicture[];

// documents: the skin's .xml files; entries: the names the archive will hold (pictures included,
// the rasterised ones under their PNG names).
VelSkinCheckResult VelCheckSkin(const std::vector<VelSkinDocument>& documents, const std::vector<std::string>& entries);

// Levenshtein distance of two ASCII names, letters compared without case.
size_t VelNameDistance(const std::string& a, const std::string& b);
