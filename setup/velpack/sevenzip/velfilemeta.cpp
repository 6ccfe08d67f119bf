// velfilemeta.cpp - a file's time and attributes from the OS: Windows directly, elsewhere as Wine
// maps the same POSIX file (archive bit on files, read-only without write permission, hidden for
// dot names), so both packers write the same archive.
#include "velpayloadscan.h"

#ifdef _WIN32
#include <windows.h>

bool VelReadFileMeta(const std::filesystem::path& path, VelFileMeta* meta, std::string* problem) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    *problem = "cannot read";
    return false;
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    *problem = "is a link (reparse point)";
    return false;
  }
  meta->directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  meta->regular = !meta->directory && !(data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE);
  if (!meta->directory && !meta->regular) {
    *problem = "is not a regular file";
    return false;
  }
  meta->size = uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  meta->mtime = uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
  meta->attributes = data.dwFileAttributes;
  return true;
}

#else
#include <sys/stat.h>

bool VelReadFileMeta(const std::filesystem::path& path, VelFileMeta* meta, std::string* problem) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    *problem = "cannot read";
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    *problem = "is a symbolic link";
    return false;
  }
  meta->directory = S_ISDIR(st.st_mode);
  meta->regular = S_ISREG(st.st_mode);
  if (!meta->directory && !meta->regular) {
    *problem = "is not a regular file";
    return false;
  }
  meta->size = meta->regular ? static_cast<uint64_t>(st.st_size) : 0;
  const uint64_t kUnixEpochTicks = 116444736000000000ull;
  meta->mtime = kUnixEpochTicks + static_cast<uint64_t>(st.st_mtim.tv_sec) * 10000000u +
                static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100u;
  uint32_t a = meta->directory ? 0x10u : 0x20u;  // FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_ARCHIVE
  if (!(st.st_mode & 0222)) a |= 0x1u;             // FILE_ATTRIBUTE_READONLY
  const std::string name = path.filename().string();
  if (name.size() > 1 && name[0] == '.' && name != "..") a |= 0x2u;  // FILE_ATTRIBUTE_HIDDEN
  meta->attributes = a;
  return true;
}
#endif
