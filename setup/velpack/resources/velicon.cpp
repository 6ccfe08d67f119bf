// velicon.cpp - the .ico reader: every field checked against the file before it is used.
#include "velicon.h"

#include <algorithm>

namespace {

const uint32_t kRtIcon = 3;
const uint32_t kRtGroupIcon = 14;
const size_t kDirectorySize = 6;
const size_t kEntrySize = 16;       // in the file: ends with the image's file offset
const size_t kGroupEntrySize = 14;  // in the resource: ends with the image's resource id

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

// A PNG signature, or a BITMAPINFOHEADER (or a larger header of that family) with one plane.
bool KnownImage(const uint8_t* image, size_t size) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && std::equal(kPng, kPng + 8, image)) return true;
  if (size < 40) return false;
  uint32_t header = Get32(image);
  // For a bitmap, the first dword is the header's own size, which must be at least 40 and fit in
  // the image. The word at offset 12, the plane count, must be 1.
  return header >= 40 && header <= size && Get16(image + 12) == 1;
}

void ReplaceType(CVelResTree& tree, CVelResType type) {
  // Drops every type with the same key and appends the new one, so the tree keeps one entry of
  // that type, now last in its list.
  auto same = [&type](const CVelResType& t) { return t.key == type.key; };
  tree.types.erase(std::remove_if(tree.types.begin(), tree.types.end(), same), tree.types.end());
  tree.types.push_back(std::move(type));
}

}  // namespace

const char* VelIconStatusText(VelIconStatus status) {
  switch (status) {
    case VelIconStatus::Ok: return "ok";
    case VelIconStatus::Truncated: return "the icon file ends inside its header or directory";
    case VelIconStatus::NotIcon: return "not an icon file (reserved word or type)";
    case VelIconStatus::NoImages: return "the icon file holds no image";
    case VelIconStatus::ImageOutOfFile: return "an icon image lies outside the file";
    case VelIconStatus::BadImage: return "an icon image is neither PNG nor a bitmap";
  }
  return "unknown icon status";
}

CVelIconResult VelAddIconResources(const uint8_t* file, size_t size, uint32_t groupId, uint32_t language,
                                   CVelResTree& tree) {
  CVelIconResult result;
  // Each failure returns a copy of result with its status and offset set. The tree is touched only
  // after every entry has passed.
  auto fail = [&result](VelIconStatus status, uint64_t offset) {
    result.status = status;
    result.offset = offset;
    return result;
  };
  if (size < kDirectorySize) return fail(VelIconStatus::Truncated, size);
  if (Get16(file) != 0) return fail(VelIconStatus::NotIcon, 0);
  if (Get16(file + 2) != 1) return fail(VelIconStatus::NotIcon, 2);
  size_t count = Get16(file + 4);
  if (count == 0) return fail(VelIconStatus::NoImages, 4);
  // count is at most 65535, so the directory size cannot overflow. Truncated reports the file size
  // as its offset.
  if (size < kDirectorySize + count * kEntrySize) return fail(VelIconStatus::Truncated, size);

  CVelResType icons{CVelResKey::Id(kRtIcon), {}};
  std::vector<uint8_t> group;
  Put16(group, 0);
  Put16(group, 1);
  Put16(group, uint32_t(count));
  for (size_t i = 0; i < count; ++i) {
    size_t at = kDirectorySize + i * kEntrySize;
    const uint8_t* entry = file + at;
    uint64_t length = Get32(entry + 8), offset = Get32(entry + 12);
    // Checking offset first and then comparing length with size - offset avoids overflow in offset
    // + length. A zero-length image is rejected too.
    if (length == 0 || offset > size || length > size - offset) return fail(VelIconStatus::ImageOutOfFile, at);
    const uint8_t* image = file + offset;
    if (!KnownImage(image, size_t(length))) return fail(VelIconStatus::BadImage, offset);
    // Images take ids 1..count in directory order. The old RT_ICON type is dropped whole below, so
    // no earlier id remains beside them.
    uint32_t id = uint32_t(i + 1);
    icons.names.push_back(CVelResName{CVelResKey::Id(id), {CVelResLanguage{language, 0, {image, image + length}}}});
    // The group entry is the file entry's first 12 bytes (width, height, colours, reserved,
    // planes, bit count, byte length). The 2-byte id then stands in place of the 4-byte offset,
    // making 14 bytes in all.
    group.insert(group.end(), entry, entry + kGroupEntrySize - 2);
    Put16(group, id);
  }
  CVelResType groups{CVelResKey::Id(kRtGroupIcon),
                     {CVelResName{CVelResKey::Id(groupId), {CVelResLanguage{language, 0, group}}}}};
  ReplaceType(tree, std::move(icons));
  ReplaceType(tree, std::move(groups));
  return result;
}
