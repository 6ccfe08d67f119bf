// progress.h - CProgress: a label with a value between a minimum and a maximum, shown as the part
// of the fore image that the value fills.
#pragma once
#include "label.h"

namespace VelUI {

class CProgress : public CLabel {
 public:
  CProgress();

  const wchar_t* GetClass() const override;
  void* GetInterfaceByName(const std::wstring& name) override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void PaintForeImage(HDC dc) override;
  void PaintText(HDC dc) override;

  bool IsHorizontal() const { return horizontal_; }
  void SetHorizontal(bool horizontal);
  bool IsShowText() const { return showText_; }
  void SetShowText(bool show);
  bool IsStretchForeImage() const { return stretchFore_; }
  void SetStretchForeImage(bool stretch);
  int GetMinValue() const { return min_; }
  void SetMinValue(int value);
  int GetMaxValue() const { return max_; }
  void SetMaxValue(int value);
  int GetValue() const { return value_; }
  void SetValue(int value);

  // The fore image's modifier for the current values and rectangle, in unscaled units
  // ("dest='0,0,367,16'"); the values are first put in order.
  std::wstring ComputeForeModifier();
  // The modifier of the last fore image drawn.
  std::wstring GetForeModifier() const { return foreModifier_; }

 private:
  // A maximum not above the minimum becomes minimum + 1; the value is kept inside.
  void NormaliseValues();

  bool horizontal_ = true;
  bool showText_ = false;
  bool stretchFore_ = true;
  int min_ = 0;
  int max_ = 100;
  int value_ = 0;
  std::wstring foreModifier_;
};

}  // namespace VelUI
