// velmoduleresource.h - a resource of the program's own module, found, loaded and locked.
#pragma once
#include <windows.h>

// Owns the loaded resource and releases it when done; the bytes stay valid until then.
class VelModuleResource {
 public:
  VelModuleResource() = default;
  ~VelModuleResource();
  VelModuleResource(const VelModuleResource&) = delete;
  VelModuleResource& operator=(const VelModuleResource&) = delete;

  // type and name are texts or MAKEINTRESOURCE identifiers. False when it is not there or
  // cannot be loaded.
  bool Load(const wchar_t* type, const wchar_t* name);
  const BYTE* data() const { return data_; }
  DWORD size() const { return size_; }

 private:
  HGLOBAL handle_ = nullptr;
  const BYTE* data_ = nullptr;
  DWORD size_ = 0;
};
