// imageloader.cpp - where an image's bytes come from, and the bitmap made of them.
#include "imageloader.h"

#include <cwchar>
#include <vector>

#include "imagedescription.h"
#include "imagepixels.h"
#include "uiresource.h"

namespace VelUI {

// A skin image file larger than this is no skin image.
static const size_t kImageFileLimit = 64u << 20;

static bool resource_bytes(const std::wstring& name, const std::wstring& type, HMODULE module,
                           std::vector<unsigned char>& bytes) {
  const HMODULE from = module ? module : GetResourceModule();
  const int id = _wtoi(name.c_str());
  HRSRC res = FindResourceW(from, MAKEINTRESOURCEW(id), type.c_str());
  if (!res) return false;
  HGLOBAL loaded = LoadResource(from, res);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  const DWORD size = SizeofResource(from, res);
  if (!data || size == 0) return false;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  bytes.assign(p, p + size);
  return true;
}

static bool file_bytes(const std::wstring& path, std::vector<unsigned char>& bytes) {
  UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size = {};
  if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 ||
      static_cast<unsigned long long>(size.QuadPart) > kImageFileLimit)
    return false;
  bytes.resize(static_cast<size_t>(size.QuadPart));
  DWORD got = 0;
  return ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) && got == bytes.size();
}

static bool image_bytes(const std::wstring& name, const std::wstring& type, HMODULE module,
                        std::vector<unsigned char>& bytes) {
  if (!type.empty()) return resource_bytes(name, type, module, bytes);
  if (ReadSkinFile(name, kImageFileLimit, bytes) == SkinReadStatus::kOk) return true;
  return file_bytes(name, bytes);
}

static std::unique_ptr<ImageInfo> make_bitmap(const RgbaImage& image, DWORD mask) {
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = image.width;
  bi.bmiHeader.biHeight = -image.height;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  auto info = std::make_unique<ImageInfo>();
  info->bitmap.reset(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!info->bitmap || !bits) return nullptr;
  info->hasAlpha = PremultiplyToBgra(image, mask, static_cast<uint32_t*>(bits));
  info->bits = static_cast<const uint32_t*>(bits);
  info->width = image.width;
  info->height = image.height;
  info->mask = mask;
  return info;
}

std::unique_ptr<ImageInfo> LoadImage(const std::wstring& name, const std::wstring& type, DWORD mask,
                                     HMODULE module) {
  const SvgLoadName svg = SplitSvgScale(name);
  std::vector<unsigned char> bytes;
  if (!image_bytes(svg.fileName, type, module, bytes) || bytes.empty()) return nullptr;
  RgbaImage image;
  const bool decoded = name.find(L".svg") != std::wstring::npos
                           ? RenderSvg(bytes.data(), bytes.size(), svg.scale, image)
                           : DecodeRaster(bytes.data(), bytes.size(), image);
  if (!decoded) return nullptr;
  std::unique_ptr<ImageInfo> info = make_bitmap(image, mask);
  if (info) info->resType = type;
  return info;
}

}  // namespace VelUI
