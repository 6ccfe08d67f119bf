// velhandle.h - move-only owners for Win32 handles, one line per handle type.
#pragma once
#include <windows.h>

#include <utility>

// T is the handle type, Close the function handed the held handle, and Invalid the value meaning
// "holds nothing": nullptr by default, -1 for the APIs that report failure as
// INVALID_HANDLE_VALUE.
template <typename T, auto Close, auto Invalid = nullptr>
class VelUniqueHandle {
 public:
  VelUniqueHandle() = default;
  explicit VelUniqueHandle(T h) : h_(h) {}
  ~VelUniqueHandle() { reset(); }
  VelUniqueHandle(VelUniqueHandle&& o) noexcept : h_(o.release()) {}
  // Closes whatever this object held before taking the other's handle; the self-check stops a
  // self-move from closing the handle it keeps.
  VelUniqueHandle& operator=(VelUniqueHandle&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  VelUniqueHandle(const VelUniqueHandle&) = delete;
  VelUniqueHandle& operator=(const VelUniqueHandle&) = delete;

  T get() const { return h_; }
  explicit operator bool() const { return h_ != invalid(); }
  // Gives up ownership without closing, leaving this object empty.
  T release() { return std::exchange(h_, invalid()); }
  // Closes the current handle only when it is not the Invalid value, then adopts h.
  void reset(T h = invalid()) {
    if (h_ != invalid()) Close(h_);
    h_ = h;
  }
  // For out-parameter APIs: closes any held handle first, then lets the call write a new one
  // straight into the owned slot.
  T* put() {
    reset();
    return &h_;
  }

 private:
  // Casts the template value to T, so -1 becomes (HANDLE)-1.
  static T invalid() { return (T)Invalid; }
  T h_ = invalid();
};

// Each wrapper gives a closing call the void(T) shape Close needs, dropping its result; ReleaseDC
// also needs its null window argument.
inline void VelCloseKey(HKEY k) { RegCloseKey(k); }
inline void VelCloseFind(HANDLE h) { FindClose(h); }
inline void VelCloseLibrary(HMODULE m) { FreeLibrary(m); }
inline void VelCloseHandle(HANDLE h) { CloseHandle(h); }
inline void VelLocalFree(HLOCAL p) { LocalFree(p); }
inline void VelCloseService(SC_HANDLE h) { CloseServiceHandle(h); }
inline void VelDeleteGdiObject(HGDIOBJ h) { DeleteObject(h); }
inline void VelDeleteDC(HDC h) { DeleteDC(h); }
inline void VelReleaseScreenDC(HDC h) { ReleaseDC(nullptr, h); }
inline void VelDestroyIcon(HICON h) { DestroyIcon(h); }

using UniqueHandle = VelUniqueHandle<HANDLE, VelCloseHandle>;                      // kernel objects
using UniqueFileHandle = VelUniqueHandle<HANDLE, VelCloseHandle, -1>;              // CreateFile, snapshots
using UniqueFindHandle = VelUniqueHandle<HANDLE, VelCloseFind, -1>;                // FindFirstFile
using UniqueRegKey = VelUniqueHandle<HKEY, VelCloseKey>;                           // registry keys
using UniqueLibrary = VelUniqueHandle<HMODULE, VelCloseLibrary>;                   // LoadLibrary
using UniqueLocal = VelUniqueHandle<HLOCAL, VelLocalFree>;                         // LocalAlloc
using UniqueServiceHandle = VelUniqueHandle<SC_HANDLE, VelCloseService>;           // service manager, services
using UniqueGdiObject = VelUniqueHandle<HGDIOBJ, VelDeleteGdiObject>;              // bitmaps, fonts, brushes, pens
using UniqueMemoryDC = VelUniqueHandle<HDC, VelDeleteDC>;                          // CreateCompatibleDC
using UniqueScreenDC = VelUniqueHandle<HDC, VelReleaseScreenDC>;                   // GetDC(nullptr)
using UniqueIcon = VelUniqueHandle<HICON, VelDestroyIcon>;                         // CreateIcon*, LoadImage icons
