// velmoduleresource.cpp - finding, loading and releasing a resource of the program's module.
#include "velmoduleresource.h"

VelModuleResource::~VelModuleResource() {
  if (handle_) FreeResource(handle_);
}

bool VelModuleResource::Load(const wchar_t* type, const wchar_t* name) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(module, name, type);
  handle_ = info ? LoadResource(module, info) : nullptr;
  if (!handle_) return false;
  data_ = static_cast<const BYTE*>(LockResource(handle_));
  size_ = SizeofResource(module, info);
  return data_ != nullptr;
}
