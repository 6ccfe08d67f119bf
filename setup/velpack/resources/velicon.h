// velicon.h - an .ico file's images as the icon resources a program carries (RT_ICON + RT_GROUP_ICON).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "velperesource.h"

enum class VelIconStatus {
  Ok,
  Truncated,       // the header or the directory runs past the end
  NotIcon,         // reserved word not 0, or a type other than 1 (icon)
  NoImages,        // the directory lists no image
  ImageOutOfFile,  // an image's offset and size reach past the end (offset: its directory entry)
  BadImage,        // an image neither PNG nor a bitmap header (offset: the image)
};

// A status plus the file offset where reading failed (0 where no offset applies).
struct CVelIconResult {
  VelIconStatus status = VelIconStatus::Ok;
  uint64_t offset = 0;
  explicit operator bool() const { return status == VelIconStatus::Ok; }
};

const char* VelIconStatusText(VelIconStatus status);

// The icon's images as RT_ICON 1..n and their directory as RT_GROUP_ICON groupId, all in the
// given language, put into the tree in place of any icons it had. Images are kept byte for byte
// (PNG ones too). The tree is left as it was on failure.
CVelIconResult VelAddIconResources(const uint8_t* file, size_t size, uint32_t groupId, uint32_t language,
                                   CVelResTree& tree);
