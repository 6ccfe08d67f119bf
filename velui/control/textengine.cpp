// textengine.cpp - text through GDI (DrawText), GDI+ (typographic strings) or the outline
// renderer; measuring with DT_CALCRECT; the middle ellipsis and the one-character reference.
#include "textengine.h"

#include <gdiplus.h>

#include <cmath>

#include "outlinetext.h"
#include "paintmanager.h"
#include "textrules.h"

namespace VelUI {

namespace gp = Gdiplus;

namespace {

int width_of(const RECT& rc) { return rc.right - rc.left; }
int height_of(const RECT& rc) { return rc.bottom - rc.top; }

// The alpha byte is dropped and ARGB order is rebuilt as a COLORREF; for example 0xFF102030
// becomes RGB(0x10, 0x20, 0x30).
COLORREF to_colorref(DWORD argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

// The DC's text settings for one GDI call.
class GdiTextScope {
 public:
  // The DC gets a transparent background, the colour and, when given, the font, while the previous
  // values are kept. A null font leaves the DC's current font in place.
  GdiTextScope(HDC dc, HFONT font, DWORD color)
      : dc_(dc),
        mode_(SetBkMode(dc, TRANSPARENT)),
        color_(SetTextColor(dc, to_colorref(color))),
        font_(font ? SelectObject(dc, font) : nullptr) {}
  // Restores the font, colour and mode in reverse order of setting.
  ~GdiTextScope() {
    if (font_) SelectObject(dc_, font_);
    SetTextColor(dc_, color_);
    SetBkMode(dc_, mode_);
  }
  GdiTextScope(const GdiTextScope&) = delete;
  GdiTextScope& operator=(const GdiTextScope&) = delete;

 private:
  HDC dc_;
  int mode_;
  COLORREF color_;
  HGDIOBJ font_;
};

// Measures in the font currently selected into dc; if the call fails, the zeroed size gives 0.
int gdi_width(HDC dc, const std::wstring& text) {
  SIZE size = {};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

// The text is taken by value because a character reference or the middle ellipsis replaces it.
void draw_gdi(HDC dc, RECT& rc, std::wstring text, DWORD color, HFONT font, UINT style) {
  // An icon-font reference stands for its one character.
  if (HasCharReference(text)) {
    const unsigned code = ParseCharReference(text);
    text = code ? std::wstring(1, static_cast<wchar_t>(code)) : std::wstring();
    // A zero code leaves nothing to draw; a measurement still goes on, with empty text.
    if (text.empty() && !(style & DT_CALCRECT)) return;
  }
  // The font is selected before the ellipsis so that gdi_width measures in the font that will
  // draw.
  GdiTextScope scope(dc, font, color);
  if ((style & kTextMidEllipsis) && !(style & DT_CALCRECT))
    text = ShortenMiddle(text, width_of(rc), [dc](const std::wstring& s) { return gdi_width(dc, s); });
  // The toolkit's mid-ellipsis bit is masked out because it is no DrawText flag.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc, style & ~kTextMidEllipsis);
}

// The GDI+ string format of a style: typographic, trailing spaces measured.
void set_format(gp::StringFormat& format, UINT style) {
  // The flags are added to those of the typographic format. DT_CENTER wins over DT_RIGHT, and
  // DT_VCENTER wins over DT_BOTTOM.
  INT flags = format.GetFormatFlags() | gp::StringFormatFlagsMeasureTrailingSpaces;
  if (style & DT_NOCLIP) flags |= gp::StringFormatFlagsNoClip;
  if (style & DT_SINGLELINE) flags |= gp::StringFormatFlagsNoWrap;
  format.SetFormatFlags(flags);
  if (style & DT_END_ELLIPSIS) format.SetTrimming(gp::StringTrimmingEllipsisCharacter);
  format.SetAlignment((style & DT_CENTER)  ? gp::StringAlignmentCenter
                      : (style & DT_RIGHT) ? gp::StringAlignmentFar
                                           : gp::StringAlignmentNear);
  format.SetLineAlignment((style & DT_VCENTER)  ? gp::StringAlignmentCenter
                          : (style & DT_BOTTOM) ? gp::StringAlignmentFar
                                                : gp::StringAlignmentNear);
}

// The GDI+ objects for one call; unusable when GDI+ is not running or the font is not one GDI+
// can take, and the GDI path is used then.
class GdiplusText {
 public:
  // The format starts as a copy of the generic typographic format and is then adjusted for the
  // style.
  GdiplusText(HDC dc, HFONT font, UINT style)
      : graphics_(dc), font_(dc, font), format_(gp::StringFormat::GenericTypographic()) {
    set_format(format_, style);
  }
  bool Usable() const {
    return graphics_.GetLastStatus() == gp::Ok && font_.IsAvailable() && font_.GetLastStatus() == gp::Ok;
  }
  void Prepare(int hint) {
    // Hints 1 to 5 map straight onto the GDI+ enumeration; any other value, such as 0 or 7, gives
    // the system default.
    graphics_.SetTextRenderingHint(hint >= 1 && hint <= 5 ? static_cast<gp::TextRenderingHint>(hint)
                                                          : gp::TextRenderingHintSystemDefault);
    graphics_.SetSmoothingMode(gp::SmoothingModeHighQuality);
    graphics_.SetInterpolationMode(gp::InterpolationModeHighQualityBicubic);
  }
  gp::RectF Measure(const std::wstring& text, const gp::RectF& layout) {
    gp::RectF bounds;
    graphics_.MeasureString(text.c_str(), static_cast<INT>(text.size()), &font_, layout, &format_, &bounds);
    return bounds;
  }
  // A huge layout keeps wrapping and trimming out of the measurement, and the width is rounded up,
  // so 12.2 becomes 13.
  int Width(const std::wstring& text) {
    const gp::RectF wide(0, 0, 100000.0f, 100000.0f);
    return static_cast<int>(std::ceil(Measure(text, wide).Width));
  }
  void Draw(const std::wstring& text, const gp::RectF& layout, DWORD color) {
    // The colour is used as ARGB, so its alpha byte is applied.
    gp::SolidBrush brush(gp::Color(static_cast<gp::ARGB>(color)));
    graphics_.DrawString(text.c_str(), static_cast<INT>(text.size()), &font_, layout, &format_, &brush);
  }

 private:
  gp::Graphics graphics_;
  gp::Font font_;
  gp::StringFormat format_;
};

gp::RectF layout_of(const RECT& rc) {
  return gp::RectF(static_cast<gp::REAL>(rc.left), static_cast<gp::REAL>(rc.top), static_cast<gp::REAL>(width_of(rc)),
                   static_cast<gp::REAL>(height_of(rc)));
}

// Returns false only when GDI+ cannot be used, leaving the caller to fall back to GDI.
bool draw_gdiplus(HDC dc, CPaintManager& manager, RECT& rc, std::wstring text, DWORD color, HFONT font, UINT style,
                  bool exact) {
  GdiplusText gdiplus(dc, font, style);
  if (!gdiplus.Usable()) return false;
  gdiplus.Prepare(manager.GetTextRenderingHint());
  const gp::RectF layout = layout_of(rc);
  if (style & DT_CALCRECT) {
    const gp::RectF bounds = gdiplus.Measure(text, layout);
    const int extra = exact ? 0 : 1;
    // Bounds are rounded to the nearest pixel, plus 1 unless exact. For example, a width of 40.6
    // gives rc.right = rc.left + 42, or + 41 when exact.
    rc.right = rc.left + static_cast<int>(bounds.Width + 0.5f) + extra;
    rc.bottom = rc.top + static_cast<int>(bounds.Height + 0.5f) + extra;
    return true;
  }
  if (style & kTextMidEllipsis)
    text = ShortenMiddle(text, width_of(rc), [&gdiplus](const std::wstring& s) { return gdiplus.Width(s); });
  gdiplus.Draw(text, layout, color);
  // Drawn twice for heavier text.
  if (manager.IsTextRenderDouble()) gdiplus.Draw(text, layout, color);
  return true;
}

// The middle ellipsis is measured with GDI+; if GDI+ is unusable the text is passed whole.
void draw_outline(HDC dc, const RECT& rc, std::wstring text, DWORD color, HFONT font, UINT style) {
  if (style & kTextMidEllipsis) {
    GdiplusText gdiplus(dc, font, style);
    if (gdiplus.Usable())
      text = ShortenMiddle(text, width_of(rc), [&gdiplus](const std::wstring& s) { return gdiplus.Width(s); });
  }
  DrawOutlineText(dc, text, rc, font, color, style & ~kTextMidEllipsis);
}

}  // namespace

HFONT UiFontOf(CPaintManager* manager, int fontId) {
  if (!manager) return nullptr;
  // A null manager gives a null font.
  return fontId == -1 ? manager->GetDefaultFont() : manager->GetFont(fontId);
}

// The outline renderer draws when the manager's designer setting is on, except for measuring.
// Otherwise GDI+ is used when the window is layered, or when GDI+ text is on, unless an edit
// control is measuring; GDI covers the rest and any GDI+ failure. For example, an edit control
// measuring in a non-layered window always uses GDI.
void DrawUiText(HDC dc, CPaintManager* manager, RECT& rc, const std::wstring& text, DWORD color, int fontId, UINT style,
                const TextDrawOptions& options) {
  const bool measure = (style & DT_CALCRECT) != 0;
  if (!manager || !dc || (text.empty() && !measure)) return;
  const HFONT font = UiFontOf(manager, fontId);
  if (manager->IsTextDesigner() && !measure) {
    draw_outline(dc, rc, text, color, font, style);
    return;
  }
  const bool gdiplus = manager->IsLayered() || (manager->IsUseGdiplusText() && !(options.editControl && measure));
  if (gdiplus && draw_gdiplus(dc, *manager, rc, text, color, font, style, options.exactMeasure)) return;
  draw_gdi(dc, rc, text, color, font, style);
}

}  // namespace VelUI
