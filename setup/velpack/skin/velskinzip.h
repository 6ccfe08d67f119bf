// velskinzip.h - the skin archive written deterministically: entries sorted by name, a fixed time
// stamp (1980-01-01 00:00), PNG and JPEG stored, everything else deflated at level 9, no extra
// fields. Pure code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct VelZipInput {
  std::string name;  // "/" separated, UTF-8
  std::vector<uint8_t> bytes;
};

struct VelZipResult {
  bool ok = false;
  std::string message;
  std::vector<uint8_t> zip;
};

// Fails on an empty, absolute or "\"-holding name, a name given twice (ASCII case folded, as the
// toolkit looks names up), or an archive past the 4 GiB a zip without ZIP64 holds.
VelZipResult VelWriteSkinZip(std::vector<VelZipInput> entries);
