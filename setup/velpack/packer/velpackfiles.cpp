// velpackfiles.cpp - whole-file reads and written-beside outputs.
#include "velpackfiles.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "velpackplatform.h"

std::filesystem::path VelPackPath(const std::string& utf8) {
#if defined(_WIN32)
  // Either separator in the project; the system's own in the path.
  std::string text = utf8;
  // Forward slashes become backslashes; u8path decodes the UTF-8 so non-ASCII names reach the wide
  // Windows calls intact.
  for (char& c : text)
    if (c == '/') c = '\\';
  return std::filesystem::u8path(text);
#else
  return std::filesystem::u8path(utf8);
#endif
}

bool VelPackReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& message) {
  std::error_code error;
  // Checked first so that a folder or a missing path gives "no such file"; the error_code form
  // reports rather than throws.
  if (!std::filesystem::is_regular_file(VelPackPath(path), error)) {
    message = path + ": no such file";
    return false;
  }
  std::ifstream in(VelPackPath(path), std::ios::binary);
  if (!in) {
    message = path + ": cannot be read";
    return false;
  }
  // The stream is in binary mode, so the bytes arrive unchanged. Only bad() counts as failure,
  // because reaching the end sets eof and fail.
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    message = path + ": read error";
    return false;
  }
  return true;
}

bool VelPackReadText(const std::string& path, std::string& text, std::string& message) {
  std::vector<uint8_t> bytes;
  if (!VelPackReadFile(path, bytes, message)) return false;
  text.assign(bytes.begin(), bytes.end());
  return true;
}

bool VelPackWriteBeside(const std::string& path, const std::vector<uint8_t>& bytes, std::string& written,
                        std::string& message) {
  const std::filesystem::path target = VelPackPath(path);
  std::error_code error;
  // A failure here is not reported by itself; it shows up as the open below failing.
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
  // The process id in the name keeps two packers writing the same output from sharing one scratch
  // file.
  written = path + ".part-" + std::to_string(VelPackProcessId());
  std::ofstream out(VelPackPath(written), std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // close flushes the stream, so a write that fails only on flush is still caught by the check
  // below.
  if (out) out.close();
  if (!out) {
    // The partial file is removed, so no broken output is left beside the target.
    VelPackRemove(written);
    message = path + ": cannot be written";
    return false;
  }
  return true;
}

void VelPackRemove(const std::string& path) {
  std::error_code error;
  std::filesystem::remove(VelPackPath(path), error);
}

bool VelPackIsFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(VelPackPath(path), error);
}

bool VelPackIsFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(VelPackPath(path), error);
}

std::string VelPackFileName(const std::string& path) {
  // Either separator counts: "a/b\c.lua" gives "c.lua", a path without one is returned whole, and
  // a trailing separator gives an empty name.
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
