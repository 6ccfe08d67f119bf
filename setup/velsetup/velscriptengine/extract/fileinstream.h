// fileinstream.h - the decoder's file stream over an archive on disk.
#pragma once
#include <windows.h>

#include <7zFile.h>

#include <string>

class FileInStream {
 public:
  FileInStream();
  ~FileInStream();
  FileInStream(const FileInStream&) = delete;
  FileInStream& operator=(const FileInStream&) = delete;

  // Opens for reading, others may read too; false with the system error left in GetLastError.
  bool Open(const std::wstring& path);
  ISeekInStreamPtr Stream() const { return &stream_.vt; }

 private:
  CFileInStream stream_;
};
