// velextract.h - unpacks a 7z archive below a folder.
#pragma once
#include <7zTypes.h>

#include <string>

#include "velextractentries.h"
#include "velextractwriter.h"

// 0 when every entry was handled; otherwise the decoder's code (2 also when memory runs out,
// 16 for an entry whose name would leave dest) or kVelExtractWriteFailed. Files written before a
// failure stay on disk; an archive with an unsafe name is refused before anything is written.
int VelExtractArchiveToFolder(ISeekInStreamPtr stream, const std::wstring& dest,
                              const VelExtractCallbacks& callbacks);
