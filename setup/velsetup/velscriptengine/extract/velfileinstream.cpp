// velfileinstream.cpp - opens an archive file for the decoder's own file-stream routines.
#include "velfileinstream.h"

#include "velpath.h"

CVelFileInStream::CVelFileInStream() {
  FileInStream_CreateVTable(&stream_);
  File_Construct(&stream_.file);
  stream_.wres = 0;
}

CVelFileInStream::~CVelFileInStream() { File_Close(&stream_.file); }

bool CVelFileInStream::Open(const std::wstring& path) {
  File_Close(&stream_.file);
  // The decoder's routines read in pieces of at most 4 MiB and map seeks to FILE_BEGIN/CURRENT/END.
  stream_.file.handle = CreateFileW(VelLongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return stream_.file.handle != INVALID_HANDLE_VALUE;
}
