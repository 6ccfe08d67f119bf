// velmanifestres.h - the application manifest the packer writes into a setup program (RT_MANIFEST 1).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "velperesource.h"

// The setup program's manifest, byte for byte the file the installer's own build embeds.
const std::string& VelSetupManifestText();

// The manifest put into the tree as RT_MANIFEST 1, language neutral, in place of any manifest it had.
void VelAddManifestResource(CVelResTree& tree);
