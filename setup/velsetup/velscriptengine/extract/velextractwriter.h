// velextractwriter.h - puts extracted folders and files on disk below the destination.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "velhandle.h"
#include "velarchive.h"

struct VelExtractCallbacks {
  std::function<void(const std::wstring& path)> onFile;  // after each written file
  // A file cannot be created: 0 = try once more, 1 = skip the entry, anything else = stop.
  std::function<int(const std::wstring& path, DWORD error)> onError;
};

// One file at a time: BeginFile, Append (any number of pieces), FinishFile or AbandonFile. Every
// folder and file below the destination is opened relative to the handle of the folder above it and
// never through a reparse point (junction, symbolic link): one planted below the destination stops
// the extraction. Folders are opened once for all the entries in them. Inside an install transaction
// each folder made and each file written is journaled first (nothing below a folder the transaction
// made); an existing file is renamed aside through its folder's handle, and put back when its
// replacement is abandoned.
class CVelExtractWriter {
 public:
  CVelExtractWriter(const VelExtractCallbacks& callbacks, const std::wstring& destination);
  CVelExtractWriter(const CVelExtractWriter&) = delete;
  CVelExtractWriter& operator=(const CVelExtractWriter&) = delete;

  // Turns the separators after nameStart into "\" and makes sure every folder above the entry exists.
  void MakeParents(std::wstring& path, size_t nameStart);
  // The folder entry at path (its name from nameStart on), after MakeParents.
  void MakeFolder(const std::wstring& path, size_t nameStart);

  enum class Begin { Open, Skip, Fail };
  // path (after MakeParents) must stay unchanged until FinishFile or AbandonFile.
  Begin BeginFile(const std::wstring& path);
  bool Append(const Byte* data, size_t size);
  // Applies time and attributes, closes the file and reports it.
  bool FinishFile(const VelArchiveEntry& entry);
  // Deletes the file begun last (its bytes turned out bad, could not all be written, or it could
  // not be closed); nothing is reported, so nothing unrecorded stays behind.
  void AbandonFile();

 private:
  struct OpenFolder {
    std::wstring name;
    UniqueFileHandle handle;
  };
  bool EnterFolder(const std::wstring& relative);
  HANDLE CurrentFolder() const;
  bool Create(const std::wstring& leaf, DWORD* error);
  bool ClearBlockingAttributes(const std::wstring& leaf);
  bool JournalFolder(const std::wstring& relative);
  bool JournalFile(const std::wstring& path, DWORD* error);
  void RestoreAside();

  const VelExtractCallbacks& callbacks_;
  const std::wstring destination_;
  const bool journal_;  // a transaction records what this thread changes
  UniqueFileHandle root_;
  DWORD rootError_ = ERROR_SUCCESS;
  std::vector<OpenFolder> open_;  // the folders from the destination down to the one entered last
  std::wstring openPath_;         // open_'s names joined, "" for the destination itself
  bool openOk_ = true;
  DWORD folderError_ = ERROR_SUCCESS;
  UniqueFileHandle file_;
  bool overwrote_ = false;
  const std::wstring* current_ = nullptr;
  std::wstring leaf_;  // the name of the file begun last, in the folder entered last
  std::wstring asideLeaf_;  // where the file it replaces was renamed to, in the same folder
};
