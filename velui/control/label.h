// label.h - CLabel: a control that shows text with its own style, font, colours and padding, and
// can size itself to its text ("autocalcwidth", "autocalcheight").
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "control.h"
#include "textengine.h"

namespace VelUI {

// The style after an "align" value: "left", "center" and "right" in the order they appear, the
// later winning.
UINT ApplyHorizontalAlign(UINT style, const std::wstring& value);

class CLabel : public CControl {
 public:
  CLabel();

  const wchar_t* GetClass() const override;
  void* GetInterfaceByName(const std::wstring& name) override;
  void SetText(const std::wstring& text) override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  SIZE MeasureSize(SIZE available) override;
  void PaintText(HDC dc) override;

  // DrawText flags plus kTextMidEllipsis; default DT_VCENTER | DT_SINGLELINE.
  UINT GetTextStyle() const { return textStyle_; }
  void SetTextStyle(UINT style);
  int GetFont() const { return font_; }
  void SetFont(int id);
  DWORD GetTextColor() const { return textColor_; }
  void SetTextColor(DWORD color);
  DWORD GetDisabledTextColor() const { return disabledTextColor_; }
  void SetDisabledTextColor(DWORD color);
  // Scaled when the DPI text padding flag is set.
  RECT GetTextPadding() const;
  void SetTextPadding(RECT padding);
  bool IsShowHtml() const { return showHtml_; }
  void SetShowHtml(bool show);
  bool IsAutoCalcWidth() const { return autoCalcWidth_; }
  void SetAutoCalcWidth(bool autoCalc);
  bool IsAutoCalcHeight() const { return autoCalcHeight_; }
  void SetAutoCalcHeight(bool autoCalc);

 protected:
  // The colour and font for the current state (a button's state picks its own).
  virtual DWORD CurrentTextColor() const;
  virtual int CurrentFont() const;
  // The text rectangle: the item minus the text padding.
  RECT TextRect() const;
  void DrawLabelText(HDC dc, RECT rc, const std::wstring& text, DWORD color, int font, UINT style) const;
  // The text's extent in rc through the text engine (DT_CALCRECT).
  RECT MeasureText(RECT rc, UINT style) const;
  void ForgetMeasure() { measuredValid_ = false; }

  UINT textStyle_ = DT_VCENTER | DT_SINGLELINE;
  int font_ = -1;
  DWORD textColor_ = 0;
  DWORD disabledTextColor_ = 0;
  RECT textPadding_ = {};
  bool showHtml_ = false;
  bool autoCalcWidth_ = false;
  bool autoCalcHeight_ = false;
  bool richText_ = false;
  int richTextLineLimit_ = 0;
  // Shadow text and the switch list are kept but not drawn differently.
  bool shadowText_ = false;
  DWORD shadowTextColor_ = 0;
  int shadowTextR_ = 0;
  int shadowTextR2_ = 0;
  int shadowTextOffset_ = 0;
  std::vector<int> disabledColorSwitchRes_;

 private:
  SIZE measuredFor_ = {};
  SIZE measured_ = {};
  int measuredPercent_ = 0;
  bool measuredValid_ = false;
};

}  // namespace VelUI
