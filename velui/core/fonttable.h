// fonttable.h - CFontTable, a window's (or the process's shared) fonts by id and its default font.
#pragma once
#include <windows.h>

#include <map>
#include <string>

#include "velhandle.h"

namespace VelUI {

// A font of a table, kept with the description it is made from. The handle is made at the
// font's first use (a table holds many more fonts than a view shows) and dropped on a DPI
// change, to be made again at the new scale when next used.
struct FontInfo {
  UniqueGdiObject font;  // HFONT; empty until first used
  int percent = 100;     // the scale it is made at
  std::wstring face;
  int size = 0;  // unscaled
  bool bold = false;
  bool underline = false;
  bool italic = false;
  bool isDefault = false;  // the default font adds 700 to the stock weight when bold
  bool recreated = false;  // made again after a DPI change: the weight and quality rules differ
  TEXTMETRICW metrics = {};
  bool Declared() const { return !face.empty(); }
  HFONT Handle() const { return static_cast<HFONT>(font.get()); }
};

// A window's table falls back to the shared one (fallback) for ids and the default it lacks.
class CFontTable {
 public:
  explicit CFontTable(CFontTable* fallback = nullptr) : fallback_(fallback) {}
  CFontTable(const CFontTable&) = delete;
  CFontTable& operator=(const CFontTable&) = delete;

  // Forgets the fonts by id; the default font stays.
  void ClearIds() { fonts_.clear(); }
  void Clear();
  void Add(int id, const std::wstring& face, int size, bool bold, bool underline, bool italic, int percent);
  void SetDefault(const std::wstring& face, int size, bool bold, bool underline, bool italic, int percent);
  // The font of id, made on first use with dc's metrics; the default font when no table has id.
  HFONT Get(int id, HDC dc, int percent);
  // The default font: this table's, the fallback's, or the stock GUI font's face and size.
  HFONT GetDefault(HDC dc, int percent);
  const FontInfo* Find(HFONT font) const;
  // Drops every handle of this table and the fallback, to be made again at percent.
  void Rescale(int percent);

 private:
  CFontTable* fallback_;
  std::map<int, FontInfo> fonts_;
  FontInfo default_;
};

}  // namespace VelUI
