// manifest_fuzz.cpp - the install manifest: parse any text, and a parsed manifest must survive its
// own text form and the bookkeeping the uninstall does with it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "velmanifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VelManifest manifest;
  if (!VelParseManifest(reinterpret_cast<const char*>(data), size, manifest)) return 0;
  // What was written reads back the same.
  const std::string text = VelFormatManifest(manifest);
  VelManifest again;
  if (!VelParseManifest(text.data(), text.size(), again) || again.files != manifest.files ||
      again.folders != manifest.folders || again.createdFolder != manifest.createdFolder)
    std::abort();
  VelManifestMerge(again, manifest);
  for (const std::string& file : manifest.files) VelManifestAddFile(again, file);
  VelManifestFoldersDeepestFirst(again);
  return 0;
}
