// velmanifestres.h - the application manifest the packer writes into a setup program (RT_MANIFEST 1).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "velperesource.h"

// The rights the setup program asks for when it starts (the manifest's requestedExecutionLevel).
enum class VelExecutionLevel {
  kRequireAdministrator,  // a per-machine install: elevated, always
  kAsInvoker,             // a per-user install: never elevated
  kHighestAvailable,      // either: elevated for an administrator, as invoked for anyone else
};

// The setup program's manifest, byte for byte the file the installer's own build embeds.
const std::string& VelSetupManifestText();
// The same manifest asking for that level (requireAdministrator: the text above).
std::string VelSetupManifestTextFor(VelExecutionLevel level);

// The manifest put into the tree as RT_MANIFEST 1, language neutral, in place of any manifest it had.
void VelAddManifestResource(CVelResTree& tree, VelExecutionLevel level = VelExecutionLevel::kRequireAdministrator);
