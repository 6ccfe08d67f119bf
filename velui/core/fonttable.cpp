// fonttable.cpp - CFontTable: fonts described at load, made at first use, remade after a DPI change.
#include "fonttable.h"

#include <algorithm>

#include "dpiscale.h"

namespace VelUI {

namespace {

// LOGFONT holds 31 characters and its terminator: longer face names are cut.
void set_face(LOGFONTW& lf, const std::wstring& face) {
  // LF_FACESIZE is 32, so a 40-character face gives n = 31: characters 0 to 30 are copied and
  // index 31 ends the string.
  const size_t n = std::min(face.size(), static_cast<size_t>(LF_FACESIZE - 1));
  std::copy_n(face.c_str(), n, lf.lfFaceName);
  lf.lfFaceName[n] = L'\0';
}

// Makes the font of info at its scale; the stock GUI font's description is the start.
void create_font(FontInfo& info, HDC dc) {
  LOGFONTW lf = {};
  // Filling lf from the stock font first means every field not set below (width, escapement, pitch
  // and family) keeps the stock font's value.
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  // Read before anything changes lf, because bold default or remade fonts add 700 to this weight.
  // A stock weight of 400 would give 1100; other bold fonts take 700, and fonts that are not bold
  // keep the stock weight.
  const LONG stockWeight = lf.lfWeight;
  set_face(lf, info.face);
  lf.lfCharSet = DEFAULT_CHARSET;
  // A negative lfHeight asks GDI for that character height rather than a cell height, so the
  // scaled size is the height of the glyphs.
  lf.lfHeight = -ScaleValue(info.size, info.percent);
  if (info.bold) lf.lfWeight = (info.isDefault || info.recreated) ? stockWeight + 700 : 700;
  lf.lfUnderline = info.underline;
  lf.lfItalic = info.italic;
  // Only fonts remade after a DPI change ask for ClearType; fonts made the first time keep the
  // stock quality.
  if (info.recreated) lf.lfQuality = CLEARTYPE_QUALITY;
  // CreateFontIndirectW can fail: the handle is then empty, and make_font tries again at the next
  // use.
  info.font.reset(CreateFontIndirectW(&lf));
  info.metrics = {};
  // Metrics are read only when a DC is given and the font exists; otherwise they stay zeroed.
  if (dc && info.font) {
    const HGDIOBJ old = SelectObject(dc, info.font.get());
    GetTextMetricsW(dc, &info.metrics);
    // The DC's earlier object is selected back so that the DC does not keep holding the table's
    // font.
    SelectObject(dc, old);
  }
}

HFONT make_font(FontInfo& info, HDC dc) {
  // Made only while the handle is empty and a face is known. An undeclared entry returns a null
  // handle, and a made font is returned as it is on later calls.
  if (!info.font && info.Declared()) create_font(info, dc);
  return info.Handle();
}

// Drops the handle: the font is made again at the scale when next used.
void remake_at(FontInfo& info, int percent) {
  info.font.reset();
  info.metrics = {};
  info.percent = percent;
  info.recreated = true;
}

// The description only: the handle stays empty and recreated stays false until the first use or a
// rescale.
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

void CFontTable::Clear() {
  // Unlike ClearIds, this also forgets the default font. The fallback table is left as it is.
  fonts_.clear();
  default_ = FontInfo();
}

void CFontTable::Add(int id, const std::wstring& face, int size, bool bold, bool underline, bool italic,
                     int percent) {
  // An existing id gets the new description, and its font is made afresh at its next use.
  fonts_[id] = describe(face, size, bold, underline, italic, false, percent);
}

void CFontTable::SetDefault(const std::wstring& face, int size, bool bold, bool underline, bool italic,
                            int percent) {
  default_ = describe(face, size, bold, underline, italic, true, percent);
}

HFONT CFontTable::GetDefault(HDC dc, int percent) {
  // Order of search: this table's default, then the fallback's, then a default built from the
  // stock font.
  if (default_.Declared()) return make_font(default_, dc);
  if (fallback_ && fallback_->default_.Declared()) return make_font(fallback_->default_, dc);
  // Nothing declared: the stock GUI font's face and size at this window's scale.
  LOGFONTW lf = {};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  // A negative stock height gives its magnitude, and zero or positive gives 12. The result is kept
  // in default_, so the next call takes the first branch.
  default_ = describe(lf.lfFaceName, lf.lfHeight < 0 ? -lf.lfHeight : 12, false, false, false, true, percent);
  return make_font(default_, dc);
}

HFONT CFontTable::Get(int id, HDC dc, int percent) {
  // This table is searched before the fallback, so an id here hides the fallback's. An entry whose
  // font cannot be made lets the search go on to the next table.
  for (CFontTable* table : {this, fallback_}) {
    if (!table) continue;
    auto it = table->fonts_.find(id);
    if (it != table->fonts_.end() && make_font(it->second, dc)) return it->second.Handle();
  }
  // percent is used only here, when the default has to be built from the stock font.
  return GetDefault(dc, percent);
}

const FontInfo* CFontTable::Find(HFONT font) const {
  // Entries never made have null handles, so a null font would match them. It is refused here.
  if (!font) return nullptr;
  for (const CFontTable* table : {this, static_cast<const CFontTable*>(fallback_)}) {
    if (!table) continue;
    for (const auto& entry : table->fonts_)
      if (entry.second.Handle() == font) return &entry.second;
  }
  if (default_.Handle() == font) return &default_;
  if (fallback_ && fallback_->default_.Handle() == font) return &fallback_->default_;
  return nullptr;
}

void CFontTable::Rescale(int percent) {
  for (CFontTable* table : {this, fallback_}) {
    if (!table) continue;
    // The fallback's fonts are dropped too, so every table that shares it makes those fonts again
    // at this percent.
    for (auto& entry : table->fonts_) remake_at(entry.second, percent);
  }
  for (CFontTable* table : {this, fallback_})
    if (table && table->default_.Declared()) remake_at(table->default_, percent);
}

}  // namespace VelUI
