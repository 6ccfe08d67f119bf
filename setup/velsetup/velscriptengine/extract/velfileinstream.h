// velfileinstream.h - the decoder's file stream over an archive on disk.
#pragma once
#include <windows.h>

#include <7zFile.h>

#include <string>

class CVelFileInStream {
 public:
  CVelFileInStream();
  ~CVelFileInStream();
  CVelFileInStream(const CVelFileInStream&) = delete;
  CVelFileInStream& operator=(const CVelFileInStream&) = delete;

  // Opens for reading, others may read too; false with the system error left in GetLastError.
  bool Open(const std::wstring& path);
  ISeekInStreamPtr Stream() const { return &stream_.vt; }

 private:
  CFileInStream stream_;
};
