// offscreensurface.h - COffscreenSurface, the window's off-screen 32-bit top-down DIB and the
// memory DC it is selected into.
#pragma once
#include <windows.h>

#include <cstdint>

#include "velhandle.h"

namespace VelUI {

class COffscreenSurface {
 public:
  COffscreenSurface() = default;
  ~COffscreenSurface() { Drop(); }
  COffscreenSurface(const COffscreenSurface&) = delete;
  COffscreenSurface& operator=(const COffscreenSurface&) = delete;

  bool Fits(SIZE size) const { return dc_ && size.cx == size_.cx && size.cy == size_.cy; }
  // A new bitmap of size compatible with reference; false (and nothing kept) when it cannot be made.
  bool Make(HDC reference, SIZE size);
  void Drop();

  HDC Dc() const { return dc_.get(); }
  HBITMAP Bitmap() const { return static_cast<HBITMAP>(bitmap_.get()); }
  uint32_t* Bits() const { return bits_; }
  SIZE Size() const { return size_; }

 private:
  UniqueMemoryDC dc_;
  UniqueGdiObject bitmap_;
  HGDIOBJ old_ = nullptr;
  uint32_t* bits_ = nullptr;
  SIZE size_ = {};
};

}  // namespace VelUI
