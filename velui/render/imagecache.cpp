// imagecache.cpp - the window and shared image caches, the description cache, drawing by description.
#include "imagecache.h"

#include <algorithm>

#include "imagedraw.h"
#include "imagestream.h"
#include "uiresource.h"

namespace VelUI {

using ImageMap = std::map<std::pair<std::wstring, int>, std::unique_ptr<ImageInfo>>;

// A function-local static gives one map per process, built on first use and shared by every
// CImageCache. It uses the same (name, percent) keys as a window's map.
static ImageMap& shared_images() {
  static ImageMap images;
  return images;
}

// The pointer is borrowed from the map and stays valid until that entry is replaced or the map is
// cleared.
static const ImageInfo* find_in(const ImageMap& images, const ImageMap::key_type& key) {
  const auto it = images.find(key);
  return it == images.end() ? nullptr : it->second.get();
}

// The same scale returns without clearing. Any change empties the window's images, parsed
// descriptions and streamed list, while shared images stay.
void CImageCache::SetScalePercent(int percent) {
  if (percent == percent_) return;
  percent_ = percent;
  Clear();
}

// The window's map is searched first, then the shared one, then the image is loaded. A failed load
// caches nothing, so each later call tries again. New loads always go into the window's map, never
// the shared one. hsl is applied only on a fresh load, so a cache hit keeps the flag it was loaded
// with.
const ImageInfo* CImageCache::Get(const ImageKey& key, const std::wstring& type, DWORD mask, bool hsl,
                                  HMODULE module) {
  if (const ImageInfo* image = find_in(images_, key)) return image;
  if (const ImageInfo* image = find_in(shared_images(), key)) return image;
  std::unique_ptr<ImageInfo> loaded = LoadImage(key.first, type, mask, module ? module : module_, key.second);
  if (!loaded) return nullptr;
  loaded->useHsl = hsl;
  ImageInfo* image = loaded.get();
  images_[key] = std::move(loaded);
  return image;
}

const ImageInfo* CImageCache::GetImageEx(const std::wstring& name, const std::wstring& type, DWORD mask, bool hsl,
                                         HMODULE module) {
  // The percent is always 100, so an SVG drawn at another render percent is a separate entry that
  // this lookup never finds.
  return Get(ImageKey(name, 100), type, mask, hsl, module);
}

const ImageInfo* CImageCache::GetImage(const ImageDrawInfo& info) {
  return Get(ImageKey(info.imageName, info.renderPercent), info.resType, info.mask, info.hsl, nullptr);
}

// The image loads even when the key already exists, and the assignment then destroys the previous
// ImageInfo. Any pointer handed out earlier for that name in the chosen map is then no longer
// valid.
const ImageInfo* CImageCache::AddImage(const std::wstring& name, const std::wstring& type, DWORD mask, bool hsl,
                                       bool shared) {
  std::unique_ptr<ImageInfo> loaded = LoadImage(name, type, mask, module_);
  if (!loaded) return nullptr;
  loaded->useHsl = hsl;
  loaded->shared = shared;
  ImageInfo* image = loaded.get();
  (shared ? shared_images() : images_)[ImageKey(name, 100)] = std::move(loaded);
  return image;
}

// A DPI variant exists in the kept archive, or (no kept archive) as a file beside the skin.
static bool variant_exists(const std::wstring& candidate) {
  // With a kept archive only the archive is asked. No file beside the skin is checked in that
  // case.
  if (IsResourceArchiveCached()) return ExistsInArchive(candidate);
  const DWORD attrs = GetFileAttributesW((GetResourcePath() + candidate).c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// Entries are keyed by text and modifier together and parsed at percent_ on first use. std::map
// references survive later inserts, so the returned reference holds until Clear.
const ImageDrawInfo& CImageCache::GetDrawInfo(const std::wstring& text, const std::wstring& modifier) {
  const auto key = std::make_pair(text, modifier);
  auto it = drawInfos_.find(key);
  if (it == drawInfos_.end())
    it = drawInfos_.emplace(key, ParseImageDescription(text, modifier, percent_, variant_exists)).first;
  return it->second;
}

// Only the window's state goes; the process-wide shared images are left.
void CImageCache::Clear() {
  images_.clear();
  drawInfos_.clear();
  streamed_.clear();
}

bool CImageCache::IsLoaded(const std::wstring& name, int svgPercent) const {
  const ImageKey key(name, svgPercent);
  return find_in(images_, key) || find_in(shared_images(), key);
}

// Entries are deduplicated by name and render percent, so an image drawn many times before loading
// is noted once.
void CImageCache::NoteStreamed(const ImageDrawInfo& info) {
  const auto same = [&info](const ImageDrawInfo& i) {
    return i.imageName == info.imageName && i.renderPercent == info.renderPercent;
  };
  if (std::none_of(streamed_.begin(), streamed_.end(), same)) streamed_.push_back(info);
}

// The list is moved out before loading, so anything noted during the loop lands in a fresh
// streamed_. The clear after the move puts the moved-from vector in a known empty state.
void CImageCache::LoadStreamed() {
  const std::vector<ImageDrawInfo> pending = std::move(streamed_);
  streamed_.clear();
  for (const ImageDrawInfo& info : pending) GetImage(info);
}

// Each pixel counts as 4 bytes, and only the window's images are counted, not shared ones. A 200 ×
// 100 image adds 80,000.
size_t CImageCache::BitmapBytes() const {
  size_t bytes = 0;
  for (const auto& entry : images_) bytes += static_cast<size_t>(entry.second->width) * entry.second->height * 4;
  return bytes;
}

void CImageCache::ReleaseSharedImages() { shared_images().clear(); }

static RECT to_rect(const UiRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }
static UiRect to_ui(const RECT& r) { return UiRect{r.left, r.top, r.right, r.bottom}; }

// An empty name draws nothing. The streaming path is tried only when dc is the registered paint
// target, the image is not loaded at its render percent, and the destination meets the item. If
// streaming fails, drawing falls through to the load-and-draw path.
bool DrawImageInfo(HDC dc, CImageCache& cache, const RECT& item, const RECT& paint, const ImageDrawInfo& info) {
  if (info.imageName.empty()) return false;
  const RECT dest = to_rect(ComputeImageDestination(to_ui(item), info.dest));
  // Not loaded yet and drawn onto the window's own bitmap: straight from the file's rows.
  const DibPixels target = cache.PaintTargetFor(dc);
  RECT meets;
  if (target.Known() && !cache.IsLoaded(info.imageName, info.renderPercent) && IntersectRect(&meets, &dest, &item) &&
      StreamImageOnto(dc, target, dest, paint, info)) {
    cache.NoteStreamed(info);
    return true;
  }
  const ImageInfo* image = cache.GetImage(info);
  if (!image) return false;
  const RECT source = to_rect(ComputeImageSource(info.source, image->width, image->height));
  // meets is only scratch. Nothing is drawn unless the destination overlaps both the item and the
  // paint rect.
  if (!IntersectRect(&meets, &dest, &item) || !IntersectRect(&meets, &dest, &paint)) return false;
  ImageDrawOptions options;
  options.corner = to_rect(info.corner);
  // A layered window always takes the alpha path, whatever the image's own alpha.
  options.alpha = cache.Layered() || image->hasAlpha;
  // fade is clamped into a byte, so 300 draws as 255 and -5 as 0.
  options.fade = static_cast<BYTE>(std::clamp(info.fade, 0, 255));
  options.hole = info.hole;
  options.xtiled = info.xtiled;
  options.ytiled = info.ytiled;
  options.sourcePixels = DibPixels{image->Bitmap(), image->bits, image->width, image->height};
  options.targetPixels = cache.PaintTargetFor(dc);
  return DrawImage(dc, image->Bitmap(), dest, paint, source, options);
}

bool DrawImageString(HDC dc, CImageCache& cache, const RECT& item, const RECT& paint, const std::wstring& text,
                     const std::wstring& modifier) {
  return DrawImageInfo(dc, cache, item, paint, cache.GetDrawInfo(text, modifier));
}

}  // namespace VelUI
