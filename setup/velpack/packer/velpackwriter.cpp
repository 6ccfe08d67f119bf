// velpackwriter.cpp - the resource tree of a setup program, written into the stub.
#include "velpackwriter.h"

#include <cstring>

#include "velicon.h"
#include "velmanifestres.h"

namespace {

// The setup looks its parts up in this language (the manifest and version: neutral).
constexpr uint32_t kLanguage = 0x0804;
constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kIconGroup = 128;

VelString Ascii(const char* text) {
  VelString s;
  for (; *text; ++text) s += static_cast<VelChar>(*text);
  return s;
}

void Add(CVelResTree& tree, const CVelResKey& type, const CVelResKey& name, uint32_t language,
         const std::vector<uint8_t>& data) {
  CVelResType* found = nullptr;
  for (CVelResType& t : tree.types)
    if (t.key == type) found = &t;
  if (!found) {
    tree.types.push_back(CVelResType{type, {}});
    found = &tree.types.back();
  }
  CVelResLanguage entry;
  entry.language = language;
  entry.data = data;
  found->names.push_back(CVelResName{name, {entry}});
}

uint32_t Read32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

}  // namespace

CVelResTree VelPackResourceTree(const VelPackParts& parts, const VelPackChunks& chunks) {
  CVelResTree tree;
  Add(tree, CVelResKey::Name(Ascii("LUA")), CVelResKey::Name(Ascii("GLOBAL_VAR.LUAC")), kLanguage, chunks.configuration);
  Add(tree, CVelResKey::Name(Ascii("LUA")), CVelResKey::Name(Ascii("INSTSCRIPT.LUAC")), kLanguage, chunks.install);
  Add(tree, CVelResKey::Name(Ascii("LUA")), CVelResKey::Name(Ascii("UNINSTSCRIPT.LUAC")), kLanguage, chunks.uninstall);
  Add(tree, CVelResKey::Name(Ascii("_7Z")), CVelResKey::Name(Ascii("APP.7Z")), kLanguage, parts.payload);
  Add(tree, CVelResKey::Name(Ascii("ZIP")), CVelResKey::Id(249), kLanguage, parts.skin);
  Add(tree, CVelResKey::Id(kRtVersion), CVelResKey::Id(1), 0, chunks.versionInfo);
  VelAddManifestResource(tree, parts.executionLevel);
  // Checked when the project was read: it cannot fail here.
  if (!parts.icon.empty()) VelAddIconResources(parts.icon.data(), parts.icon.size(), kIconGroup, kLanguage, tree);
  return VelSortedResTree(tree);
}

bool VelPackAssemble(const std::vector<uint8_t>& stub, const CVelResTree& tree, uint32_t timeStamp,
                     std::vector<uint8_t>& out, std::string& message) {
  std::vector<uint8_t> image = stub;
  // The header's time stamp (COFF TimeDateStamp) sits 8 bytes after "PE\0\0"; the writer below
  // checks the headers and fixes the checksum over the new value.
  if (timeStamp != 0 && image.size() >= 0x40) {
    const size_t pe = Read32(image, 0x3C);
    if (pe + 12 <= image.size() && std::memcmp(&image[pe], "PE\0\0", 4) == 0)
      for (int i = 0; i < 4; ++i) image[pe + 8 + i] = static_cast<uint8_t>(timeStamp >> (8 * i));
  }
  const CVelPeResult result = VelWritePeResources(image.data(), image.size(), tree, out);
  if (result) return true;
  message = std::string("the stub's resources cannot be written: ") + VelPeStatusText(result.status) + " (at byte " +
            std::to_string(result.offset) + ")";
  return false;
}
