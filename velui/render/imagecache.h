// imagecache.h - a window's images and parsed image descriptions, and drawing by description.
// The window's paint manager owns one; a DPI change empties what depends on the scale.
#pragma once
#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dibblend.h"
#include "imagedescription.h"
#include "imageloader.h"

namespace VelUI {

class CImageCache {
 public:
  CImageCache() = default;
  CImageCache(const CImageCache&) = delete;
  CImageCache& operator=(const CImageCache&) = delete;

  // The window's scale; a change drops the parsed descriptions and the window's images, which
  // then load again under the new scale (shared images stay).
  void SetScalePercent(int percent);
  int ScalePercent() const { return percent_; }
  void SetLayered(bool layered) { layered_ = layered; }
  bool Layered() const { return layered_; }
  void SetResourceModule(HMODULE module) { module_ = module; }
  // The window's off-screen frame: the DC it is selected into and its pixels. Images drawn into
  // that DC are blended on the pixels where they can be. An empty dc forgets it.
  void SetPaintTarget(HDC dc, const DibPixels& pixels) {
    targetDc_ = dc;
    target_ = pixels;
  }
  DibPixels PaintTargetFor(HDC dc) const { return dc && dc == targetDc_ ? target_ : DibPixels(); }

  // The window's entry for name, else the shared one, else loaded into the window's cache.
  const ImageInfo* GetImageEx(const std::wstring& name, const std::wstring& type = std::wstring(), DWORD mask = 0,
                              bool hsl = false, HMODULE module = nullptr);
  // The same for the image a parsed description draws (an SVG at its render percent).
  const ImageInfo* GetImage(const ImageDrawInfo& info);
  // Loads name into the window's cache or the process-wide shared one (replacing an entry).
  const ImageInfo* AddImage(const std::wstring& name, const std::wstring& type, DWORD mask, bool hsl, bool shared);
  // The parsed description, parsed on first use at the current scale.
  const ImageDrawInfo& GetDrawInfo(const std::wstring& text, const std::wstring& modifier);
  void Clear();
  bool IsLoaded(const std::wstring& name, int svgPercent = 100) const;
  // Images drawn from their rows before being loaded (see StreamImageOnto) are noted, and loaded
  // when the window has time: after its first frame.
  void NoteStreamed(const ImageDrawInfo& info);
  bool HasStreamed() const { return !streamed_.empty(); }
  void LoadStreamed();
  // Bytes of pixels the window's images hold (what loading them had to write).
  size_t BitmapBytes() const;
  // Process end: the shared images go.
  static void ReleaseSharedImages();

 private:
  // By name and the percent an SVG is drawn at (100 for every other image).
  using ImageKey = std::pair<std::wstring, int>;
  const ImageInfo* Get(const ImageKey& key, const std::wstring& type, DWORD mask, bool hsl, HMODULE module);

  std::map<ImageKey, std::unique_ptr<ImageInfo>> images_;
  std::map<std::pair<std::wstring, std::wstring>, ImageDrawInfo> drawInfos_;
  int percent_ = 100;
  bool layered_ = false;
  HMODULE module_ = nullptr;
  std::vector<ImageDrawInfo> streamed_;
  HDC targetDc_ = nullptr;
  DibPixels target_;
};

// Draws a parsed description into item (clipped to paint); false when nothing was drawn.
bool DrawImageInfo(HDC dc, CImageCache& cache, const RECT& item, const RECT& paint, const ImageDrawInfo& info);
// Parses (cached) and draws a description: the destination relative to item, right/bottom
// anchoring as the description says.
bool DrawImageString(HDC dc, CImageCache& cache, const RECT& item, const RECT& paint, const std::wstring& text,
                     const std::wstring& modifier = std::wstring());

}  // namespace VelUI
