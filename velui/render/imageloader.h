// imageloader.h - skin images as bitmaps: bytes from a module resource, the skin archive or a
// file, decoded and turned into a premultiplied 32-bit top-down DIB section.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "pngdecode.h"
#include "velhandle.h"

namespace VelUI {

// One loaded image (an image cache entry).
struct ImageInfo {
  UniqueGdiObject bitmap;  // HBITMAP, 32-bit top-down, premultiplied BGRA
  const uint32_t* bits = nullptr;
  int width = 0;
  int height = 0;
  bool hasAlpha = false;  // a pixel is not opaque, or the mask colour was applied
  std::wstring resType;
  DWORD mask = 0;
  bool useHsl = false;
  bool shared = false;
  HBITMAP Bitmap() const { return static_cast<HBITMAP>(bitmap.get()); }
};

// Loads name: with a resource type, the module resource whose id is the name's number (module,
// else the process's resource module); otherwise the skin file of that name, else (only when no
// skin archive is set) the name as a file path. An SVG is rendered at svgPercent (0 or less draws
// nothing). Never fails loudly: no image is null.
std::unique_ptr<ImageInfo> LoadImage(const std::wstring& name, const std::wstring& type, DWORD mask,
                                     HMODULE module = nullptr, int svgPercent = 100);

// Decodes the PNG file name (a skin file, else with no skin archive a file path) into sink row by row, keeping
// nothing. False when there is no such file, it is no PNG the row decoder takes, or the sink
// refused it.
bool StreamPngRows(const std::wstring& name, PngRowSink& sink);

}  // namespace VelUI
