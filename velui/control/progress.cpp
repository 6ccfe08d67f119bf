// progress.cpp - CProgress: values, the filled part of the fore image, the percentage text.
#include "progress.h"

#include <cstdint>
#include <cwchar>
#include <unordered_map>

#include "attrvalue.h"
#include "paintmanager.h"

namespace VelUI {

namespace {

using Setter = void (*)(CProgress& progress, const std::wstring& value);

// Writes "key='l,t,r,b'"; 96 characters hold the key plus four longs.
std::wstring format_rect(const wchar_t* key, const RECT& r) {
  wchar_t text[96];
  swprintf(text, 96, L"%ls='%ld,%ld,%ld,%ld'", key, r.left, r.top, r.right, r.bottom);
  return text;
}

}  // namespace

CProgress::CProgress() { textStyle_ = DT_CENTER | DT_SINGLELINE; }

const wchar_t* CProgress::GetClass() const { return L"Progress"; }

void* CProgress::GetInterfaceByName(const std::wstring& name) {
  if (name == L"Progress") return static_cast<CProgress*>(this);
  return CLabel::GetInterfaceByName(name);
}

void CProgress::SetHorizontal(bool horizontal) {
  if (horizontal == horizontal_) return;
  horizontal_ = horizontal;
  Invalidate();
}

void CProgress::SetShowText(bool show) {
  if (show == showText_) return;
  showText_ = show;
  Invalidate();
}

void CProgress::SetStretchForeImage(bool stretch) {
  if (stretch == stretchFore_) return;
  stretchFore_ = stretch;
  Invalidate();
}

void CProgress::SetMinValue(int value) {
  if (value == min_) return;
  min_ = value;
  Invalidate();
}

void CProgress::SetMaxValue(int value) {
  if (value == max_) return;
  max_ = value;
  Invalidate();
}

// No ordering is enforced here: the minimum, maximum and value are put in order by NormaliseValues
// when painting.
void CProgress::SetValue(int value) {
  if (value == value_) return;
  value_ = value;
  Invalidate();
}

void CProgress::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (manager_ && !manager_->GetStyle(value).empty()) return CLabel::SetAttribute(name, value);
  static const std::unordered_map<std::wstring, Setter> setters = {
      {L"hor", [](CProgress& p, const std::wstring& v) { p.SetHorizontal(ParseBool(v)); }},
      {L"min", [](CProgress& p, const std::wstring& v) { p.SetMinValue(ParseInt(v)); }},
      {L"max", [](CProgress& p, const std::wstring& v) { p.SetMaxValue(ParseInt(v)); }},
      {L"value", [](CProgress& p, const std::wstring& v) { p.SetValue(ParseInt(v)); }},
      {L"isstretchfore", [](CProgress& p, const std::wstring& v) { p.SetStretchForeImage(ParseBool(v)); }},
  };
  const auto it = setters.find(name);
  if (it != setters.end())
    it->second(*this, value);
  else
    CLabel::SetAttribute(name, value);
}

void CProgress::NormaliseValues() {
  // minimum + 1 would overflow at the top of the range: the minimum steps down instead.
  if (max_ <= min_) {
    if (min_ == INT32_MAX) --min_;
    max_ = min_ + 1;
  }
  if (value_ < min_) value_ = min_;
  if (value_ > max_) value_ = max_;
}

std::wstring CProgress::ComputeForeModifier() {
  NormaliseValues();
  // 64-bit: skin values may be as large as an int holds.
  const int64_t range = static_cast<int64_t>(max_) - min_;
  const int64_t width = item_.right - item_.left;
  const int64_t height = item_.bottom - item_.top;
  RECT rc = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
  // Horizontal: width 200, range 0..100, value 25 gives right = 200*25/100 = 50. Vertical fills
  // from the bottom: height 100, value 25 gives top = 75*100/100 = 75.
  if (horizontal_)
    rc.right = static_cast<LONG>(width * (static_cast<int64_t>(value_) - min_) / range);
  else
    rc.top = static_cast<LONG>((static_cast<int64_t>(max_) - value_) * height / range);
  // Back to unscaled units: the description is scaled again when it is parsed.
  const int percent = manager_ ? manager_->GetDpiScale().Percent() : 100;
  // For example, at 150% a right edge of 150 becomes 100. A percent of zero or below is left
  // unscaled.
  if (percent > 0 && percent != 100) {
    rc.left = MulDiv(rc.left, 100, percent);
    rc.top = MulDiv(rc.top, 100, percent);
    rc.right = MulDiv(rc.right, 100, percent);
    rc.bottom = MulDiv(rc.bottom, 100, percent);
  }
  std::wstring modifier = format_rect(L"dest", rc);
  // Without stretching, the same rectangle is also given as the source.
  if (!stretchFore_) modifier += L" " + format_rect(L"source", rc);
  return modifier;
}

void CProgress::PaintForeImage(HDC dc) {
  if (look_.foreImage.empty()) return;
  // Stored so GetForeModifier reports the modifier of the last draw.
  foreModifier_ = ComputeForeModifier();
  DrawImage(dc, look_.foreImage, foreModifier_);
}

void CProgress::PaintText(HDC dc) {
  if (showText_) {
    NormaliseValues();
    // For example, range 0..200 with value 50 gives 25. The %.0f format rounds to a whole number.
    const double percent =
        (static_cast<double>(value_) - min_) * 100.0 / (static_cast<double>(max_) - static_cast<double>(min_));
    wchar_t text[32];
    swprintf(text, 32, L"%.0f%%", percent);
    // Painting must not invalidate: the text is stored as it is.
    text_ = text;
  }
  CLabel::PaintText(dc);
}

}  // namespace VelUI
