// imagestream.cpp - a PNG skin image blended onto a known bitmap row by row as it is decoded.
#include "imagestream.h"

#include <vector>

#include "imageloader.h"
#include "imagepixels.h"
#include "pngdecode.h"

namespace VelUI {

namespace {

// Only a name ending in .png, in any letter case, is taken. It must also have no resource type, no
// corner slicing, no hole, no tiling, no HSL and a fade of at least 255; anything else goes back
// to the caller's loader.
bool streamable(const ImageDrawInfo& info) {
  const size_t dot = info.imageName.rfind(L'.');
  const bool png = dot != std::wstring::npos && _wcsicmp(info.imageName.c_str() + dot, L".png") == 0;
  return png && info.resType.empty() && info.corner.IsZero() && !info.hole && !info.xtiled && !info.ytiled && !info.hsl &&
         info.fade >= 255;
}

// Takes the rows of the source rectangle, premultiplied, onto the destination.
class BlendSink : public PngRowSink {
 public:
  BlendSink(HDC dc, const DibPixels& target, const RECT& dest, const RECT& paint, const ImageDrawInfo& info)
      : dc_(dc), target_(target), dest_(dest), paint_(paint), info_(info) {}

  // The source rectangle is worked out from the decoded size and must be non-empty, start at or
  // after (0, 0) and match dest exactly. The blender opens only after these checks pass, so a
  // refused image leaves the target untouched.
  bool Begin(int width, int height) override {
    const UiRect s = ComputeImageSource(info_.source, width, height);
    source_ = RECT{s.left, s.top, s.right, s.bottom};
    const int w = source_.right - source_.left, h = source_.bottom - source_.top;
    if (source_.left < 0 || source_.top < 0 || w <= 0 || h <= 0) return false;
    if (w != dest_.right - dest_.left || h != dest_.bottom - dest_.top) return false;  // stretched
    if (!blender_.Open(dc_, target_, paint_)) return false;
    row_.resize(static_cast<size_t>(w));
    began_ = true;
    return true;
  }

  // Rows outside the source are skipped. With source.top 10 and y 12, the row lands on dest.top +
  // 2, read from byte source.left × 4.
  void Row(int y, const unsigned char* rgba) override {
    if (y < source_.top || y >= source_.bottom) return;
    const size_t count = row_.size();
    PremultiplyRowToBgra(rgba + static_cast<size_t>(source_.left) * 4, count, info_.mask, row_.data());
    blender_.BlendRow(dest_.left, dest_.top + (y - source_.top), row_.data(), static_cast<int>(count));
  }

  bool Began() const { return began_; }

 private:
  HDC dc_;
  const DibPixels& target_;
  RECT dest_, paint_;
  const ImageDrawInfo& info_;
  RECT source_ = {};
  CDibBlender blender_;
  std::vector<uint32_t> row_;
  bool began_ = false;
};

}  // namespace

bool StreamImageOnto(HDC dc, const DibPixels& target, const RECT& dest, const RECT& paint, const ImageDrawInfo& info) {
  // True only when decoding succeeded and Begin accepted the image.
  if (!dc || !target.Known() || !streamable(info)) return false;
  RECT visible;
  if (!IntersectRect(&visible, &dest, &paint)) return false;
  BlendSink sink(dc, target, dest, paint, info);
  return StreamPngRows(info.imageName, sink) && sink.Began();
}

}  // namespace VelUI
