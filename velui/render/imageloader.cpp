// imageloader.cpp - where an image's bytes come from, and the bitmap made of them.
#include "imageloader.h"

#include <cwchar>
#include <utility>
#include <vector>

#include "imagedescription.h"
#include "imagepixels.h"
#include "pngdecode.h"
#include "prefault.h"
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
  const bool inSkin = ReadSkinFile(name, kImageFileLimit, bytes) == SkinReadStatus::kOk;
  // A skin archive is the whole skin: a name it lacks is no cue to read a file of that name from
  // the current folder (the download folder of an elevated setup) or any other.
  if (inSkin || HasResourceArchive()) return inSkin;
  return file_bytes(name, bytes);
}

// An empty 32-bit top-down DIB section of the size; bits receives its pixels.
static std::unique_ptr<ImageInfo> make_dib(int width, int height, DWORD mask, uint32_t** bits) {
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  auto info = std::make_unique<ImageInfo>();
  info->bitmap.reset(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &pixels, nullptr, 0));
  if (!info->bitmap || !pixels) return nullptr;
  PrefaultPixels(pixels, static_cast<SIZE_T>(width) * height * 4);
  *bits = static_cast<uint32_t*>(pixels);
  info->bits = *bits;
  info->width = width;
  info->height = height;
  info->mask = mask;
  return info;
}

static std::unique_ptr<ImageInfo> make_bitmap(const RgbaImage& image, DWORD mask) {
  uint32_t* bits = nullptr;
  std::unique_ptr<ImageInfo> info = make_dib(image.width, image.height, mask, &bits);
  if (info) info->hasAlpha = PremultiplyToBgra(image, mask, bits);
  return info;
}

// Decoded PNG rows go straight into the bitmap: fresh pages are the costly part of a load, so
// no RGBA copy of the whole image is made.
class BitmapRowSink : public PngRowSink {
 public:
  explicit BitmapRowSink(DWORD mask) : mask_(mask) {}
  bool Begin(int width, int height) override {
    info_ = make_dib(width, height, mask_, &bits_);
    return info_ != nullptr;
  }
  void Row(int y, const unsigned char* rgba) override {
    const size_t width = static_cast<size_t>(info_->width);
    if (PremultiplyRowToBgra(rgba, width, mask_, bits_ + static_cast<size_t>(y) * width)) info_->hasAlpha = true;
  }
  std::unique_ptr<ImageInfo> Take() { return std::move(info_); }

 private:
  DWORD mask_;
  uint32_t* bits_ = nullptr;
  std::unique_ptr<ImageInfo> info_;
};

static std::unique_ptr<ImageInfo> decode_bitmap(const std::vector<unsigned char>& bytes, const std::wstring& name,
                                                double svgScale, DWORD mask) {
  RgbaImage image;
  if (IsSvgName(name)) {
    if (!RenderSvg(bytes.data(), bytes.size(), svgScale, image)) return nullptr;
    return make_bitmap(image, mask);
  }
  BitmapRowSink sink(mask);
  if (DecodePngRows(bytes.data(), bytes.size(), sink)) return sink.Take();
  if (!DecodeRaster(bytes.data(), bytes.size(), image)) return nullptr;
  return make_bitmap(image, mask);
}

std::unique_ptr<ImageInfo> LoadImage(const std::wstring& name, const std::wstring& type, DWORD mask,
                                     HMODULE module, int svgPercent) {
  std::vector<unsigned char> bytes;
  if (!image_bytes(name, type, module, bytes) || bytes.empty()) return nullptr;
  std::unique_ptr<ImageInfo> info = decode_bitmap(bytes, name, svgPercent / 100.0, mask);
  if (info) info->resType = type;
  return info;
}

bool StreamPngRows(const std::wstring& name, PngRowSink& sink) {
  std::vector<unsigned char> bytes;
  if (!image_bytes(name, std::wstring(), nullptr, bytes) || bytes.empty()) return false;
  return DecodePngRows(bytes.data(), bytes.size(), sink);
}

}  // namespace VelUI
