// prefault.h - the pages of a new bitmap made resident in one call.
#pragma once
#include <windows.h>

namespace VelUI {

// A new bitmap's pixels are otherwise mapped page by page as they are first written, one fault
// each (costly under Wine, ~10 us a page on some hosts). Locking the range maps it in one call;
// where the system refuses (a working-set quota), the pages come as before.
inline void PrefaultPixels(void* bits, SIZE_T bytes) {
  if (bits && bytes && VirtualLock(bits, bytes)) VirtualUnlock(bits, bytes);
}

}  // namespace VelUI
