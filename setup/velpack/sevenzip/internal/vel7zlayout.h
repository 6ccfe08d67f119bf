// vel7zlayout.h - the order of a payload's entries in the archive and their folders.
// Pure code (no Win32).
#pragma once
#include <string>
#include <vector>

#include "vel7zheader.h"
#include "vel7zwriter.h"

struct VelPackLayout {
  std::vector<VelPackHeaderFile> files;    // header order: folders, streamed files, empty files
  std::vector<const VelPackEntry*> sources;  // the entry behind each file
  std::vector<VelPackFolder> folders;      // lzma2Prop and packSize still to be set
};

// False with a message for a name that is not UTF-8, one the setup's extractor refuses, or one
// that differs from another only in case; for an unreadable file.
bool VelLayOutPayload(const std::vector<VelPackEntry>& entries, uint64_t blockSize, VelPackLayout* layout,
                      std::string* message);
// Whether a file holds x86 code to filter: a PE image by content, or a program by extension.
bool VelIsProgramFile(const VelPackEntry& entry);
// UTF-8 to UTF-16; false for bytes that are not UTF-8.
bool VelPackUtf16(const std::string& utf8, std::u16string* out);
