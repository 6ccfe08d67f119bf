// label.cpp - CLabel: text attributes, measuring for "autocalcwidth"/"autocalcheight", painting.
#include "label.h"

#include <unordered_map>

#include "attrvalue.h"
#include "paintmanager.h"
#include "rectconv.h"
#include "textrules.h"
#include "velhandle.h"

namespace VelUI {

namespace {

using Setter = void (*)(CLabel& label, const std::wstring& value);

// Measuring needs a DC even before the window has one.
class MeasureDC {
 public:
  // Borrows the manager's paint DC and creates and owns a memory DC only when there is none. own_
  // is declared before dc_, so it is initialised first and dc_ can take its handle.
  explicit MeasureDC(HDC dc) : own_(dc ? nullptr : CreateCompatibleDC(nullptr)), dc_(dc ? dc : own_.get()) {}
  HDC get() const { return dc_; }

 private:
  UniqueMemoryDC own_;
  HDC dc_;
};

UINT with_flag(UINT style, UINT flag, bool on) { return on ? (style | flag) : (style & ~flag); }

}  // namespace

UINT ApplyHorizontalAlign(UINT style, const std::wstring& value) {
  // Words apply in the order they appear, and each clears the earlier choice, so "center right"
  // ends up right. "left" only clears, since left means neither bit is set. A value with no known
  // word leaves the style unchanged.
  for (size_t word : FindWords(value, {L"left", L"center", L"right"})) {
    style &= ~(DT_CENTER | DT_RIGHT);
    if (word == 1) style |= DT_CENTER;
    if (word == 2) style |= DT_RIGHT;
  }
  return style;
}

static UINT apply_vertical_align(UINT style, const std::wstring& value) {
  for (size_t word : FindWords(value, {L"top", L"vcenter", L"bottom"})) {
    // Any vertical word also forces single line and drops word break, because DrawText applies
    // vertical centring and bottom alignment only to single-line text. A later "wordbreak"
    // therefore undoes it.
    style &= ~(DT_VCENTER | DT_BOTTOM | DT_WORDBREAK);
    style |= DT_SINGLELINE;
    if (word == 1) style |= DT_VCENTER;
    if (word == 2) style |= DT_BOTTOM;
  }
  return style;
}

CLabel::CLabel() = default;

const wchar_t* CLabel::GetClass() const { return L"Label"; }

void* CLabel::GetInterfaceByName(const std::wstring& name) {
  if (name == L"Label") return static_cast<CLabel*>(this);
  return CControl::GetInterfaceByName(name);
}

void CLabel::SetText(const std::wstring& text) {
  // The old text is copied first so that an unchanged result costs nothing. A change drops the
  // cached size and asks for a parent layout only when the size depends on the text.
  const std::wstring before = text_;
  CControl::SetText(text);
  if (text_ == before) return;
  ForgetMeasure();
  if (autoCalcWidth_ || autoCalcHeight_) RequestParentLayout();
}

void CLabel::SetTextStyle(UINT style) {
  // An unchanged style keeps the cached measure and skips repainting.
  if (style == textStyle_) return;
  textStyle_ = style;
  ForgetMeasure();
  Invalidate();
}

void CLabel::SetFont(int id) {
  if (id == font_) return;
  font_ = id;
  ForgetMeasure();
  Invalidate();
}

void CLabel::SetTextColor(DWORD color) {
  textColor_ = color;
  Invalidate();
}

void CLabel::SetDisabledTextColor(DWORD color) {
  disabledTextColor_ = color;
  Invalidate();
}

RECT CLabel::GetTextPadding() const { return dpiTextPadding_ ? ScaleRect(textPadding_) : textPadding_; }

void CLabel::SetTextPadding(RECT padding) {
  textPadding_ = padding;
  ForgetMeasure();
  Invalidate();
}

void CLabel::SetShowHtml(bool show) {
  showHtml_ = show;
  Invalidate();
}

void CLabel::SetAutoCalcWidth(bool autoCalc) {
  // Changes in auto sizing only drop the cached size; no repaint or layout is requested here.
  autoCalcWidth_ = autoCalc;
  ForgetMeasure();
}

void CLabel::SetAutoCalcHeight(bool autoCalc) {
  autoCalcHeight_ = autoCalc;
  ForgetMeasure();
}

void CLabel::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (manager_ && !manager_->GetStyle(value).empty()) return CControl::SetAttribute(name, value);
  // Built once, on the first call, with exact names. Each text-style entry edits the current
  // style, so attributes applied later override earlier ones. For example, wordbreak=true sets
  // word break and clears single line, and false does the reverse.
  static const std::unordered_map<std::wstring, Setter> setters = {
      {L"align", [](CLabel& l, const std::wstring& v) { l.SetTextStyle(ApplyHorizontalAlign(l.textStyle_, v)); }},
      {L"valign", [](CLabel& l, const std::wstring& v) { l.SetTextStyle(apply_vertical_align(l.textStyle_, v)); }},
      {L"endellipsis",
       [](CLabel& l, const std::wstring& v) {
         l.SetTextStyle(with_flag(l.textStyle_, DT_END_ELLIPSIS, ParseBool(v)));
       }},
      {L"midellipsis",
       [](CLabel& l, const std::wstring& v) {
         l.SetTextStyle(with_flag(l.textStyle_, kTextMidEllipsis, ParseBool(v)));
       }},
      {L"wordbreak",
       [](CLabel& l, const std::wstring& v) {
         const bool on = ParseBool(v);
         UINT style = with_flag(l.textStyle_, DT_WORDBREAK | DT_EDITCONTROL, on);
         l.SetTextStyle(with_flag(style, DT_SINGLELINE, !on));
       }},
      {L"noprefix",
       [](CLabel& l, const std::wstring& v) { l.SetTextStyle(with_flag(l.textStyle_, DT_NOPREFIX, ParseBool(v))); }},
      {L"font", [](CLabel& l, const std::wstring& v) { l.SetFont(ParseInt(v)); }},
      {L"textcolor", [](CLabel& l, const std::wstring& v) { l.SetTextColor(ParseColor(v)); }},
      {L"disabledtextcolor", [](CLabel& l, const std::wstring& v) { l.SetDisabledTextColor(ParseColor(v)); }},
      {L"textpadding", [](CLabel& l, const std::wstring& v) { l.SetTextPadding(ToRect(ParseRect(v))); }},
      {L"showhtml", [](CLabel& l, const std::wstring& v) { l.SetShowHtml(ParseBool(v)); }},
      {L"autocalcwidth", [](CLabel& l, const std::wstring& v) { l.SetAutoCalcWidth(ParseBool(v)); }},
      {L"autocalcheight", [](CLabel& l, const std::wstring& v) { l.SetAutoCalcHeight(ParseBool(v)); }},
      {L"RichText", [](CLabel& l, const std::wstring& v) { l.richText_ = ParseBool(v); }},
      {L"RichTextLineLimit", [](CLabel& l, const std::wstring& v) { l.richTextLineLimit_ = ParseInt(v); }},
      {L"shdowtext", [](CLabel& l, const std::wstring& v) { l.shadowText_ = ParseBool(v); }},
      {L"shdowtextcolor", [](CLabel& l, const std::wstring& v) { l.shadowTextColor_ = ParseColor(v); }},
      {L"shdowtextr", [](CLabel& l, const std::wstring& v) { l.shadowTextR_ = ParseInt(v); }},
      {L"shdowtextr2", [](CLabel& l, const std::wstring& v) { l.shadowTextR2_ = ParseInt(v); }},
      {L"shdowtextoffset", [](CLabel& l, const std::wstring& v) { l.shadowTextOffset_ = ParseInt(v); }},
      {L"DisabledTextColorSwitchRes",
       [](CLabel& l, const std::wstring& v) { l.disabledColorSwitchRes_ = ParseIdList(v); }},
  };
  const auto it = setters.find(name);
  if (it != setters.end())
    it->second(*this, value);
  else
    CControl::SetAttribute(name, value);
}

RECT CLabel::MeasureText(RECT rc, UINT style) const {
  // Without a manager, the result is an empty rectangle at rc's origin.
  if (!manager_) return RECT{rc.left, rc.top, rc.left, rc.top};
  MeasureDC dc(manager_->GetPaintDC());
  DrawUiText(dc.get(), manager_, rc, GetText(), 0, font_, style | DT_CALCRECT);
  return rc;
}

SIZE CLabel::MeasureSize(SIZE available) {
  const SIZE fixed = GetFixedSize();
  // A fully fixed size is returned without measuring or caching.
  if (fixed.cx > 0 && fixed.cy > 0) return fixed;
  const int percent = manager_ ? manager_->GetDpiScale().Percent() : 0;
  // The cache is valid for the same available size and DPI percent. Changes to text, style, font
  // or padding clear it.
  if (measuredValid_ && measuredFor_.cx == available.cx && measuredFor_.cy == available.cy &&
      measuredPercent_ == percent)
    return measured_;
  SIZE size = fixed;
  const RECT pad = GetTextPadding();
  // Horizontal alignment is stripped so that only the measured width and height matter, not where
  // the text would sit.
  const UINT style = textStyle_ & ~(DT_CENTER | DT_RIGHT);
  if (!(textStyle_ & DT_SINGLELINE)) {
    if (size.cx == 0 && autoCalcWidth_) {
      // Multi-line text is measured with the available width as its limit and a tall box. For
      // example, with available.cx 200, text 150 wide and padding 4 on each side, cx is 158. The
      // height is then measured within 150 and needs a positive width.
      const RECT rc = MeasureText(RECT{0, 0, available.cx, 9999}, style);
      size.cx = rc.right - rc.left + pad.left + pad.right;
    }
    if (size.cy == 0 && autoCalcHeight_ && size.cx > 0) {
      const RECT rc = MeasureText(RECT{0, 0, size.cx - pad.left - pad.right, 9999}, style);
      size.cy = rc.bottom - rc.top + pad.top + pad.bottom;
    }
  } else if ((size.cx == 0 && autoCalcWidth_) || (size.cy == 0 && autoCalcHeight_)) {
    const FontInfo* info = manager_ ? manager_->GetFontInfo(UiFontOf(manager_, font_)) : nullptr;
    // Single-line text is measured in one wide box one line tall plus 8; the line height is 0
    // without font information.
    const int lineHeight = info ? info->metrics.tmHeight : 0;
    const RECT rc = MeasureText(RECT{0, 0, 9999, lineHeight + 8}, style);
    if (size.cx == 0 && autoCalcWidth_) size.cx = rc.right - rc.left + pad.left + pad.right;
    if (size.cy == 0 && autoCalcHeight_) size.cy = rc.bottom - rc.top + pad.top + pad.bottom;
  }
  measuredFor_ = available;
  measured_ = size;
  measuredPercent_ = percent;
  measuredValid_ = true;
  return size;
}

DWORD CLabel::CurrentTextColor() const {
  // A colour of 0 means unset and falls back to the manager's default, or to 0 without a manager.
  if (IsEnabled()) return textColor_ ? textColor_ : (manager_ ? manager_->GetDefaultFontColor() : 0);
  return disabledTextColor_ ? disabledTextColor_ : (manager_ ? manager_->GetDefaultDisabledColor() : 0);
}

int CLabel::CurrentFont() const { return font_; }

RECT CLabel::TextRect() const {
  const RECT pad = GetTextPadding();
  return RECT{item_.left + pad.left, item_.top + pad.top, item_.right - pad.right, item_.bottom - pad.bottom};
}

void CLabel::DrawLabelText(HDC dc, RECT rc, const std::wstring& text, DWORD color, int font, UINT style) const {
  DrawUiText(dc, manager_, rc, text, color, font, style);
}

void CLabel::PaintText(HDC dc) {
  const std::wstring text = GetText();
  if (text.empty()) return;
  // HTML, rich and shadow text are drawn as plain text.
  DrawLabelText(dc, TextRect(), text, CurrentTextColor(), CurrentFont(), textStyle_);
}

}  // namespace VelUI
