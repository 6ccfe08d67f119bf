// velpackwriter.h - a setup program from a stub and its resources.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "velmanifestres.h"
#include "velperesource.h"

// What every build carries alike.
struct VelPackParts {
  std::vector<uint8_t> payload;      // the 7z archive in its stored form
  std::vector<uint8_t> skin;         // the skin archive
  std::vector<uint8_t> icon;         // an .ico file, checked; empty: no icon
  // The manifest's level, from the configuration's install scope.
  VelExecutionLevel executionLevel = VelExecutionLevel::kRequireAdministrator;
};

// What differs between builds: the compiled scripts (their string sizes follow the build's
// size_t) and the version resource (it names the output file).
struct VelPackChunks {
  std::vector<uint8_t> versionInfo;
  std::vector<uint8_t> configuration;
  std::vector<uint8_t> install;
  std::vector<uint8_t> uninstall;
};

// The resource tree the setup reads (the names and types it looks up), with the manifest.
CVelResTree VelPackResourceTree(const VelPackParts& parts, const VelPackChunks& chunks);

// The stub with the tree as its resources; timeStamp, when not 0, replaces the header's.
bool VelPackAssemble(const std::vector<uint8_t>& stub, const CVelResTree& tree, uint32_t timeStamp,
                     std::vector<uint8_t>& out, std::string& message);
