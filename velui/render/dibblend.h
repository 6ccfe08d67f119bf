// dibblend.h - an unscaled premultiplied-alpha blit between the pixels of two 32-bit DIB sections,
// done on the pixels instead of through GDI.
#pragma once
#include <windows.h>

#include <cstdint>

namespace VelUI {

// The pixels of a 32-bit top-down DIB section, as its maker knows them (GDI does not tell a
// top-down section from a bottom-up one).
struct DibPixels {
  HBITMAP bitmap = nullptr;
  const uint32_t* bits = nullptr;
  int width = 0;
  int height = 0;
  bool Known() const { return bitmap && bits && width > 0 && height > 0; }
};

// Blends w × h pixels of source at (sx, sy) onto target, which must be the bitmap selected into
// dc, at (dx, dy) in the DC's logical coordinates and within its clipping, as AlphaBlend with
// AC_SRC_ALPHA and a constant opacity of 255 does. False, with nothing drawn, when the DC is not
// of the kind this handles (another bitmap selected, a transformed or mirrored DC) or the source
// rectangle leaves the source; the caller then asks GDI.
bool BlendDibPixels(HDC dc, const DibPixels& target, int dx, int dy, int w, int h, const DibPixels& source, int sx,
                    int sy);

}  // namespace VelUI
