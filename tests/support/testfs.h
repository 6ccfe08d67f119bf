// testfs.h - scratch folders and small file helpers for tests.
#pragma once
#include <string>
#include <vector>

// A new empty folder under the temporary folder, removed by the destructor.
class ScratchDir {
 public:
  explicit ScratchDir(const std::wstring& tag);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const;

 private:
  std::wstring path_;
};

bool WriteTextFile(const std::wstring& path, const std::string& text);
std::string ReadTextFile(const std::wstring& path);
bool FileExists(const std::wstring& path);
void MakeDirs(const std::wstring& path);
// The names in a folder (long paths too), sorted; none when it cannot be listed.
std::vector<std::wstring> FolderNames(const std::wstring& folder);
