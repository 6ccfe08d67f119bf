// outlinetext.cpp - outline text through GDI+ paths: three round-joined strokes of translucent
// black (widths 1, 2, 3, so the glow darkens towards the glyph), then the glyphs filled.
#include "outlinetext.h"

#include <gdiplus.h>

#include <memory>

namespace VelUI {

namespace {

namespace gp = Gdiplus;

constexpr int kGlowThickness = 3;
constexpr gp::ARGB kGlowColor = 0x64000000;  // black at alpha 100

// GDI+ is started once for the toolkit's text and stays up for the process.
class GdiplusSession {
 public:
  GdiplusSession() {
    gp::GdiplusStartupInput input;
    started_ = gp::GdiplusStartup(&token_, &input, nullptr) == gp::Ok;
  }
  ~GdiplusSession() {
    if (started_) gp::GdiplusShutdown(token_);
  }
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;
  bool Started() const { return started_; }

 private:
  ULONG_PTR token_ = 0;
  bool started_ = false;
};

bool ensure_gdiplus() {
  static GdiplusSession session;
  return session.Started();
}

// How text is drawn; only the glow strategy is used by the toolkit.
class ITextStrategy {
 public:
  virtual ~ITextStrategy() = default;
  // True when the glyphs were filled.
  virtual bool DrawString(gp::Graphics& graphics, const gp::FontFamily& family, INT style, INT emSize,
                          const std::wstring& text, const gp::Rect& layout, const gp::StringFormat& format) = 0;
};

class TextGlowStrategy : public ITextStrategy {
 public:
  TextGlowStrategy(gp::ARGB textColor, gp::ARGB glowColor, int thickness)
      : thickness_(thickness), textColor_(textColor), glowColor_(glowColor) {}

  bool DrawString(gp::Graphics& graphics, const gp::FontFamily& family, INT style, INT emSize, const std::wstring& text,
                  const gp::Rect& layout, const gp::StringFormat& format) override {
    gp::GraphicsPath path;
    if (path.AddString(text.c_str(), static_cast<INT>(text.size()), &family, style, static_cast<gp::REAL>(emSize),
                       layout, &format) != gp::Ok)
      return false;
    // Overlapping strokes: the band next to the outline is covered most often, so darkest.
    for (int width = 1; width <= thickness_; ++width) {
      gp::Pen pen(gp::Color(glowColor_), static_cast<gp::REAL>(width));
      pen.SetLineJoin(gp::LineJoinRound);
      graphics.DrawPath(&pen, &path);
    }
    gp::SolidBrush brush{gp::Color(textColor_)};
    return graphics.FillPath(&brush, &path) == gp::Ok;
  }

 private:
  int thickness_;
  gp::ARGB textColor_;
  gp::ARGB glowColor_;
};

// A holder for one strategy, made around each call.
class OutlineText {
 public:
  explicit OutlineText(std::shared_ptr<ITextStrategy> strategy) : strategy_(std::move(strategy)) {}
  ITextStrategy& Strategy() const { return *strategy_; }

 private:
  std::shared_ptr<ITextStrategy> strategy_;
};

void apply_format(gp::StringFormat& format, UINT flags) {
  if (flags & DT_END_ELLIPSIS) format.SetTrimming(gp::StringTrimmingEllipsisCharacter);
  INT formatFlags = format.GetFormatFlags();
  if (flags & DT_NOCLIP) formatFlags |= gp::StringFormatFlagsNoClip;
  if (flags & DT_SINGLELINE) formatFlags |= gp::StringFormatFlagsNoWrap;
  format.SetFormatFlags(formatFlags);
  format.SetAlignment((flags & DT_CENTER)  ? gp::StringAlignmentCenter
                      : (flags & DT_RIGHT) ? gp::StringAlignmentFar
                                           : gp::StringAlignmentNear);
  format.SetLineAlignment((flags & DT_VCENTER)  ? gp::StringAlignmentCenter
                          : (flags & DT_BOTTOM) ? gp::StringAlignmentFar
                                                : gp::StringAlignmentNear);
}

gp::REAL text_width(gp::Graphics& graphics, const gp::Font& font, const gp::StringFormat& format,
                    const std::wstring& text) {
  gp::RectF bounds;
  graphics.MeasureString(text.c_str(), static_cast<INT>(text.size()), &font, gp::PointF(0, 0), &format, &bounds);
  return bounds.Width;
}

// Characters leave the middle of a text that is too wide until it fits with "..." in their place.
std::wstring shorten_middle(gp::Graphics& graphics, const gp::Font& font, const gp::StringFormat& format,
                            const std::wstring& text, int width) {
  if (text_width(graphics, font, format, text) <= width) return text;
  for (size_t keep = text.size(); keep-- > 0;) {
    const size_t head = (keep + 1) / 2;
    const std::wstring candidate = text.substr(0, head) + L"..." + text.substr(text.size() - (keep - head));
    if (text_width(graphics, font, format, candidate) <= width) return candidate;
  }
  return L"...";
}

}  // namespace

bool DrawOutlineText(HDC dc, const std::wstring& text, const RECT& rc, HFONT font, DWORD textColor, UINT format) {
  if (!dc || text.empty() || (format & DT_CALCRECT) || !ensure_gdiplus()) return false;
  LOGFONTW logFont = {};
  const HGDIOBJ fontObject = font ? static_cast<HGDIOBJ>(font) : GetCurrentObject(dc, OBJ_FONT);
  if (!GetObjectW(fontObject, sizeof logFont, &logFont)) return false;

  gp::Graphics graphics(dc);
  graphics.SetSmoothingMode(gp::SmoothingModeAntiAlias);
  graphics.SetInterpolationMode(gp::InterpolationModeHighQualityBicubic);
  const gp::Font gdipFont(dc, &logFont);
  const gp::FontFamily family(logFont.lfFaceName);
  if (gdipFont.GetLastStatus() != gp::Ok || family.GetLastStatus() != gp::Ok) return false;
  // Bold outline text is drawn bold, not bold italic; italic is not looked at.
  const INT style = logFont.lfWeight >= FW_BOLD ? gp::FontStyleBold : gp::FontStyleRegular;
  const INT emSize = static_cast<INT>(gdipFont.GetSize());

  gp::StringFormat stringFormat(gp::StringFormat::GenericTypographic());
  apply_format(stringFormat, format);
  const int width = rc.right - rc.left;
  const std::wstring shown =
      (format & kTextMiddleEllipsis) ? shorten_middle(graphics, gdipFont, stringFormat, text, width) : text;

  const gp::ARGB opaque = 0xFF000000u | (textColor & 0x00FFFFFFu);
  const OutlineText outline(std::make_shared<TextGlowStrategy>(opaque, kGlowColor, kGlowThickness));
  const gp::Rect layout(rc.left, rc.top, width, rc.bottom - rc.top);
  return outline.Strategy().DrawString(graphics, family, style, emSize, shown, layout, stringFormat);
}

}  // namespace VelUI
