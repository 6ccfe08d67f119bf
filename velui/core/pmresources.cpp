// pmresources.cpp - the paint manager's fonts, images, attribute lists, styles and DPI scale.
#include <algorithm>

#include "paintmanager.h"

namespace VelUI {

namespace {

// Process-wide tables, consulted after a window's own. Add calls with shared set, or on a
// forcedShared_ manager, write here, and ReleaseSharedResources empties them.
struct SharedResources {
  std::map<int, FontInfo> fonts;
  FontInfo defaultFont;
  std::map<std::wstring, std::wstring> defaultLists;
  std::map<std::wstring, std::wstring> styles;
};

SharedResources& shared() {
  static SharedResources s;
  return s;
}

// LOGFONT holds 31 characters and its terminator: longer face names are cut.
void set_face(LOGFONTW& lf, const std::wstring& face) {
  // LF_FACESIZE is 32, so a 40-character face keeps its first 31 characters and a terminator.
  const size_t n = std::min(face.size(), static_cast<size_t>(LF_FACESIZE - 1));
  std::copy_n(face.c_str(), n, lf.lfFaceName);
  lf.lfFaceName[n] = L'\0';
}

// Makes the font of info at its scale; the stock GUI font's description is the start.
void create_font(FontInfo& info, HDC dc) {
  LOGFONTW lf = {};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  const LONG stockWeight = lf.lfWeight;
  set_face(lf, info.face);
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfHeight = -ScaleValue(info.size, info.percent);
  // A bold font made for the first time gets weight 700. A default or remade font adds 700 to the
  // stock weight instead: a stock weight of 400 gives 1100.
  if (info.bold) lf.lfWeight = (info.isDefault || info.recreated) ? stockWeight + 700 : 700;
  lf.lfUnderline = info.underline;
  lf.lfItalic = info.italic;
  if (info.recreated) lf.lfQuality = CLEARTYPE_QUALITY;
  info.font.reset(CreateFontIndirectW(&lf));
  info.metrics = {};
  // Metrics are filled only when a DC is available and creation succeeded; otherwise they stay
  // zero.
  if (dc && info.font) {
    const HGDIOBJ old = SelectObject(dc, info.font.get());
    GetTextMetricsW(dc, &info.metrics);
    SelectObject(dc, old);
  }
}

// Drops the handle: the font is made again at the scale when next used.
void remake_at(FontInfo& info, int percent) {
  // Only the handle and metrics are dropped; the description is kept, so MakeFont can build the
  // font again.
  info.font.reset();
  info.metrics = {};
  info.percent = percent;
  info.recreated = true;
}

FontInfo describe(const std::wstring& face, int size, bool bold, bool underline, bool italic, bool isDefault,
                  int percent) {
  FontInfo info;
  info.percent = percent;
  info.face = face;
  info.size = size;
  info.bold = bold;
  info.underline = underline;
  info.italic = italic;
  info.isDefault = isDefault;
  return info;
}

}  // namespace

// Creates the font lazily on first use, and only for a declared description. The returned handle
// is null when nothing is declared or creation failed.
HFONT CPaintManager::MakeFont(FontInfo& info) {
  if (!info.font && info.Declared()) create_font(info, paintDc_);
  return info.Handle();
}

void CPaintManager::AddFont(int id, const std::wstring& face, int size, bool bold, bool underline, bool italic,
                            bool shared_) {
  // A repeated id replaces the earlier description in the chosen table.
  auto& table = (shared_ || forcedShared_) ? shared().fonts : fonts_;
  table[id] = describe(face, size, bold, underline, italic, false, scale_.Percent());
}

void CPaintManager::SetDefaultFont(const std::wstring& face, int size, bool bold, bool underline, bool italic,
                                   bool shared_) {
  ((shared_ || forcedShared_) ? shared().defaultFont : defaultFont_) =
      describe(face, size, bold, underline, italic, true, scale_.Percent());
}

// Order: the window's default, then the shared default, then one built from the stock GUI font.
// The built one is cached in defaultFont_, so later calls take the first branch. A stock height
// that is not negative gives a size of 12.
HFONT CPaintManager::GetDefaultFont() {
  if (defaultFont_.Declared()) return MakeFont(defaultFont_);
  if (shared().defaultFont.Declared()) return MakeFont(shared().defaultFont);
  // Nothing declared: the stock GUI font's face and size at this window's scale.
  LOGFONTW lf = {};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  defaultFont_ = describe(lf.lfFaceName, lf.lfHeight < 0 ? -lf.lfHeight : 12, false, false, false, true,
                          scale_.Percent());
  return MakeFont(defaultFont_);
}

// The window's table is searched before the shared one. An unknown id, or a font that cannot be
// created, falls back to the default font.
HFONT CPaintManager::GetFont(int id) {
  for (auto* table : {&fonts_, &shared().fonts}) {
    auto it = table->find(id);
    if (it != table->end() && MakeFont(it->second)) return it->second.Handle();
  }
  return GetDefaultFont();
}

// Reverse lookup by handle. Only fonts already created can match, because a font that was never
// made or was remade has a null handle.
const FontInfo* CPaintManager::GetFontInfo(HFONT font) {
  if (!font) return nullptr;
  for (auto* table : {&fonts_, &shared().fonts})
    for (auto& entry : *table)
      if (entry.second.Handle() == font) return &entry.second;
  if (defaultFont_.Handle() == font) return &defaultFont_;
  if (shared().defaultFont.Handle() == font) return &shared().defaultFont;
  return nullptr;
}

// Every font is reset to be rebuilt lazily at the new percent. The shared table is reset too, so
// other windows get those fonts back at this window's percent. An undeclared default is left
// alone.
void CPaintManager::RecreateFonts() {
  const int percent = scale_.Percent();
  for (auto* table : {&fonts_, &shared().fonts})
    for (auto& entry : *table) remake_at(entry.second, percent);
  for (FontInfo* info : {&defaultFont_, &shared().defaultFont})
    if (info->Declared()) remake_at(*info, percent);
}

void CPaintManager::ReleaseSharedResources() {
  shared().fonts.clear();
  shared().defaultFont = FontInfo();
  shared().defaultLists.clear();
  shared().styles.clear();
}

const ImageInfo* CPaintManager::GetImageEx(const std::wstring& name, const std::wstring& type, DWORD mask, bool hsl) {
  return images_.GetImageEx(name, type, mask, hsl);
}

const ImageInfo* CPaintManager::AddImage(const std::wstring& name, const std::wstring& type, DWORD mask, bool hsl,
                                         bool shared_) {
  return images_.AddImage(name, type, mask, hsl, shared_ || forcedShared_);
}

void CPaintManager::AddDefaultAttributeList(const std::wstring& name, const std::wstring& list, bool shared_) {
  ((shared_ || forcedShared_) ? shared().defaultLists : defaultLists_)[name] = list;
}

// The window's entry wins over the shared one; an empty string means neither exists.
std::wstring CPaintManager::GetDefaultAttributeList(const std::wstring& name) const {
  auto it = defaultLists_.find(name);
  if (it != defaultLists_.end()) return it->second;
  it = shared().defaultLists.find(name);
  return it != shared().defaultLists.end() ? it->second : std::wstring();
}

void CPaintManager::AddStyle(const std::wstring& name, const std::wstring& list, bool shared_) {
  ((shared_ || forcedShared_) ? shared().styles : styles_)[name] = list;
}

std::wstring CPaintManager::GetStyle(const std::wstring& name) const {
  auto it = styles_.find(name);
  if (it != styles_.end()) return it->second;
  it = shared().styles.find(name);
  return it != shared().styles.end() ? it->second : std::wstring();
}

RECT CPaintManager::Scale(const RECT& rc) const {
  const UiRect r = scale_.Scale(UiRect{rc.left, rc.top, rc.right, rc.bottom});
  return RECT{r.left, r.top, r.right, r.bottom};
}

SIZE CPaintManager::Scale(SIZE size) const { return SIZE{scale_.Scale(size.cx), scale_.Scale(size.cy)}; }

// MulDiv rounds dpi × 100 / 96: 144 gives 150 and 120 gives 125. Images are dropped and fonts
// reset for the new scale. The window is resized in proportion: 400×300 at 100 becomes 600×450 at
// 150. The resize is skipped when the window is maximised, when the old percent is not positive,
// or when the scale is unchanged. The old and new percents go in the DPI message's wParam and
// lParam.
void CPaintManager::SetWindowDpi(int dpi) {
  const int oldPercent = scale_.Percent();
  scale_.SetPercent(MulDiv(dpi, 100, 96));
  const int newPercent = scale_.Percent();
  images_.SetScalePercent(newPercent);
  images_.Clear();
  RecreateFonts();
  // The same scale keeps the size: Wine takes a round trip to its server for a move to where the
  // window already is.
  if (window_ && !IsZoomed(window_) && oldPercent > 0 && newPercent != oldPercent) {
    RECT rc = {};
    GetWindowRect(window_, &rc);
    SetWindowPos(window_, nullptr, 0, 0, (rc.right - rc.left) * newPercent / oldPercent,
                 (rc.bottom - rc.top) * newPercent / oldPercent, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  }
  if (root_) root_->RequestLayout();
  updateNeeded_ = true;
  if (window_) PostMessageW(window_, kMsgDpiChanged, oldPercent, newPercent);
  if (root_) SendNotification(root_, L"dpichanged");
}

}  // namespace VelUI
