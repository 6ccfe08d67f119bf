// skintest.h - helpers of the skin pipeline's tests: source-tree paths under Wine, a scratch copy
// of a skin folder, the files of a built archive and a PNG's size.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "zipfiles.h"

namespace skintest {

namespace fs = std::filesystem;

// A path of the source tree, which Wine shows as drive Z:.
inline fs::path SourcePath(const char* path) {
#ifdef _WIN32
  return fs::u8path(std::string("Z:") + path);
#else
  return fs::u8path(path);
#endif
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The archive's files by name; empty when it does not read.
inline std::map<std::string, std::vector<uint8_t>> ZipFiles(const std::vector<uint8_t>& zip) {
  std::vector<VelUI::ZipFile> files;
  std::string message;
  std::map<std::string, std::vector<uint8_t>> out;
  if (!VelUI::ReadZipFiles(zip.data(), zip.size(), 64u << 20, files, message)) return out;
  for (VelUI::ZipFile& f : files) out[f.name] = std::move(f.bytes);
  return out;
}

struct Size {
  int width = 0;
  int height = 0;
};

// A PNG's size from its header; zero when the bytes are no PNG.
inline Size PngSize(const std::vector<uint8_t>& png) {
  static const uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 24 || !std::equal(kSignature, kSignature + 8, png.begin()) ||
      std::string(png.begin() + 12, png.begin() + 16) != "IHDR")
    return {};
  auto be32 = [&](size_t at) {
    return static_cast<int>((uint32_t(png[at]) << 24) | (uint32_t(png[at + 1]) << 16) | (uint32_t(png[at + 2]) << 8) |
                            png[at + 3]);
  };
  return {be32(16), be32(20)};
}

}  // namespace skintest
