// pngwrite.cpp - screenshots of the test windows as PNG files (stb_image_write, compiled as it comes).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "velhandle.h"

namespace VelUITest {

static void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
}

bool WritePng(const std::wstring& path, const uint32_t* pixels, int width, int height, bool opaque) {
  std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
    // A window that is not layered shows its bitmap without alpha (GDI leaves alpha at 0).
    const uint32_t p = opaque ? (pixels[i] | 0xFF000000u) : pixels[i];
    const unsigned a = p >> 24;
    // Premultiplied back to straight colour.
    auto channel = [&](int shift) { return a ? static_cast<unsigned char>(((p >> shift) & 0xFF) * 255 / a) : 0; };
    rgba[i * 4 + 0] = channel(16);
    rgba[i * 4 + 1] = channel(8);
    rgba[i * 4 + 2] = channel(0);
    rgba[i * 4 + 3] = static_cast<unsigned char>(a);
  }
  std::vector<unsigned char> png;
  if (!stbi_write_png_to_func(append_bytes, &png, width, height, 4, rgba.data(), width * 4)) return false;
  UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (!file) return false;
  DWORD written = 0;
  return WriteFile(file.get(), png.data(), static_cast<DWORD>(png.size()), &written, nullptr) && written == png.size();
}

}  // namespace VelUITest
