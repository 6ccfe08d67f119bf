// dibblend.h - an unscaled premultiplied-alpha blit between the pixels of two 32-bit DIB sections,
// done on the pixels instead of through GDI.
#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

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

// Rows of premultiplied pixels blended onto the bitmap selected into a DC: the DC's offset and
// clipping are read once, then any number of rows drawn.
class CDibBlender {
 public:
  // limit: the logical rectangle drawing is kept to, on top of the DC's clipping. False when the
  // DC is not of the kind handled (another bitmap selected, a transformed or mirrored DC).
  bool Open(HDC dc, const DibPixels& target, const RECT& limit);
  // count pixels at logical (x, y), clipped, as AlphaBlend with per-pixel alpha draws them.
  void BlendRow(int x, int y, const uint32_t* pixels, int count) const;

 private:
  DibPixels target_;
  POINT origin_ = {};
  std::vector<RECT> clips_;  // device coordinates, inside the limit and the bitmap
};

// Blends w × h pixels of source at (sx, sy) onto target, which must be the bitmap selected into
// dc, at (dx, dy) in the DC's logical coordinates and within its clipping, as AlphaBlend with
// AC_SRC_ALPHA and a constant opacity of 255 does. False, with nothing drawn, when the DC is not
// of the kind this handles (another bitmap selected, a transformed or mirrored DC) or the source
// rectangle leaves the source; the caller then asks GDI.
bool BlendDibPixels(HDC dc, const DibPixels& target, int dx, int dy, int w, int h, const DibPixels& source, int sx,
                    int sy);

}  // namespace VelUI
