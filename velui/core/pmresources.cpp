// pmresources.cpp - the paint manager's fonts, images, attribute lists, styles and DPI scale.
#include <algorithm>

#include "paintmanager.h"

namespace VelUI {

namespace {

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
  const size_t n = std::min(face.size(), static_cast<size_t>(LF_FACESIZE - 1));
  std::copy_n(face.c_str(), n, lf.lfFaceName);
  lf.lfFaceName[n] = L'\0';
}

// Creates the font of info at the scale; the stock GUI font's description is the start.
void create_font(FontInfo& info, const CDpiScale& scale, HDC dc, bool recreated) {
  LOGFONTW lf = {};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  const LONG stockWeight = lf.lfWeight;
  set_face(lf, info.face);
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfHeight = -scale.Scale(info.size);
  if (info.bold) lf.lfWeight = (info.isDefault || recreated) ? stockWeight + 700 : 700;
  lf.lfUnderline = info.underline;
  lf.lfItalic = info.italic;
  if (recreated) lf.lfQuality = CLEARTYPE_QUALITY;
  info.font.reset(CreateFontIndirectW(&lf));
  info.metrics = {};
  if (dc && info.font) {
    const HGDIOBJ old = SelectObject(dc, info.font.get());
    GetTextMetricsW(dc, &info.metrics);
    SelectObject(dc, old);
  }
}

FontInfo describe(const std::wstring& face, int size, bool bold, bool underline, bool italic, bool isDefault) {
  FontInfo info;
  info.face = face;
  info.size = size;
  info.bold = bold;
  info.underline = underline;
  info.italic = italic;
  info.isDefault = isDefault;
  return info;
}

}  // namespace

HFONT CPaintManager::AddFont(int id, const std::wstring& face, int size, bool bold, bool underline, bool italic,
                             bool shared_) {
  FontInfo info = describe(face, size, bold, underline, italic, false);
  create_font(info, scale_, paintDc_, false);
  auto& table = (shared_ || forcedShared_) ? shared().fonts : fonts_;
  FontInfo& slot = table[id];
  slot = std::move(info);
  return slot.Handle();
}

void CPaintManager::SetDefaultFont(const std::wstring& face, int size, bool bold, bool underline, bool italic,
                                   bool shared_) {
  FontInfo info = describe(face, size, bold, underline, italic, true);
  create_font(info, scale_, paintDc_, false);
  ((shared_ || forcedShared_) ? shared().defaultFont : defaultFont_) = std::move(info);
}

HFONT CPaintManager::GetDefaultFont() {
  if (defaultFont_.font) return defaultFont_.Handle();
  if (shared().defaultFont.font) return shared().defaultFont.Handle();
  // Nothing declared: the stock GUI font's face and size at this window's scale.
  LOGFONTW lf = {};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  defaultFont_ = describe(lf.lfFaceName, lf.lfHeight < 0 ? -lf.lfHeight : 12, false, false, false, true);
  create_font(defaultFont_, scale_, paintDc_, false);
  return defaultFont_.Handle();
}

HFONT CPaintManager::GetFont(int id) {
  auto it = fonts_.find(id);
  if (it != fonts_.end() && it->second.font) return it->second.Handle();
  it = shared().fonts.find(id);
  if (it != shared().fonts.end() && it->second.font) return it->second.Handle();
  return GetDefaultFont();
}

const FontInfo* CPaintManager::GetFontInfo(HFONT font) {
  for (auto* table : {&fonts_, &shared().fonts})
    for (auto& entry : *table)
      if (entry.second.Handle() == font) return &entry.second;
  if (defaultFont_.Handle() == font) return &defaultFont_;
  if (shared().defaultFont.Handle() == font) return &shared().defaultFont;
  return nullptr;
}

void CPaintManager::RecreateFonts() {
  for (auto* table : {&fonts_, &shared().fonts})
    for (auto& entry : *table) create_font(entry.second, scale_, paintDc_, true);
  for (FontInfo* info : {&defaultFont_, &shared().defaultFont})
    if (info->font) create_font(*info, scale_, paintDc_, true);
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

void CPaintManager::SetWindowDpi(int dpi) {
  const int oldPercent = scale_.Percent();
  scale_.SetPercent(MulDiv(dpi, 100, 96));
  const int newPercent = scale_.Percent();
  images_.SetScalePercent(newPercent);
  images_.Clear();
  RecreateFonts();
  if (window_ && !IsZoomed(window_) && oldPercent > 0) {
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
