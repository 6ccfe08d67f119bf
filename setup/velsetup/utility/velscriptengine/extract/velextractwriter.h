// velextractwriter.h - puts extracted folders and files on disk below the destination.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <unordered_set>

#include "velhandle.h"
#include "velarchive.h"

struct ExtractCallbacks {
  std::function<void(const std::wstring& path)> onFile;  // after each written file
  // A file cannot be created: 0 = try once more, 1 = skip the entry, anything else = stop.
  std::function<int(const std::wstring& path, DWORD error)> onError;
};

// One file at a time: BeginFile, Append (any number of pieces), FinishFile or AbandonFile. Folders are created
// once per extraction, however many entries lie in them.
class CExtractWriter {
 public:
  explicit CExtractWriter(const ExtractCallbacks& callbacks) : callbacks_(callbacks) {}
  CExtractWriter(const CExtractWriter&) = delete;
  CExtractWriter& operator=(const CExtractWriter&) = delete;

  // Turns the separators after nameStart into "\" and makes sure every folder above the entry exists.
  void MakeParents(std::wstring& path, size_t nameStart);
  void MakeFolder(const std::wstring& path);

  enum class Begin { Open, Skip, Fail };
  // path must stay unchanged until FinishFile.
  Begin BeginFile(const std::wstring& path);
  bool Append(const Byte* data, size_t size);
  // Applies time and attributes, closes the file and reports it.
  bool FinishFile(const ArchiveEntry& entry);
  // Closes and deletes the file begun last (its bytes turned out bad); nothing is reported.
  void AbandonFile();

 private:
  const wchar_t* ApiPath(const std::wstring& path);
  bool Create(const std::wstring& path);
  HANDLE CreateInParent(const std::wstring& path, DWORD* error);
  void CreateFolderOnce(const std::wstring& folder);

  const ExtractCallbacks& callbacks_;
  UniqueFileHandle file_;
  bool overwrote_ = false;
  const std::wstring* current_ = nullptr;
  std::unordered_set<std::wstring> folders_;
  std::wstring lastParent_;
  UniqueFileHandle parent_;  // the folder files are created in, opened once for all its files
  std::wstring parentPath_;
  std::wstring longPath_;
};
