// velcomscope.h - COM or OLE initialised for one call on the current thread, balanced on every way out.
#pragma once
#include <objbase.h>
#include <ole2.h>

class VelComScope {
 public:
  VelComScope() : hr_(CoInitialize(nullptr)) {}
  ~VelComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();  // a thread already in another apartment stays as it was
  }
  VelComScope(const VelComScope&) = delete;
  VelComScope& operator=(const VelComScope&) = delete;

 private:
  HRESULT hr_;
};

class VelOleScope {
 public:
  VelOleScope() : hr_(OleInitialize(nullptr)) {}
  ~VelOleScope() {
    if (SUCCEEDED(hr_)) OleUninitialize();
  }
  VelOleScope(const VelOleScope&) = delete;
  VelOleScope& operator=(const VelOleScope&) = delete;

 private:
  HRESULT hr_;
};
