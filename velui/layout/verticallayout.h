// verticallayout.h - CVerticalLayout: children flow top to bottom and share the free height.
#pragma once
#include "container.h"

namespace VelUI {

class CVerticalLayout : public CContainer {
 public:
  const wchar_t* GetClass() const override;
  void* GetInterfaceByName(const std::wstring& name) override;
  void SetPos(RECT rc, bool invalidate = true) override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  // With "autocalcheight" the height is the sum of the non-float children's fixed heights.
  SIZE MeasureSize(SIZE available) override;

  int GetSepHeight() const { return sepHeight_; }
  void SetSepHeight(int height) { sepHeight_ = height; }
  bool IsSepImmMode() const { return sepImm_; }
  void SetSepImmMode(bool immediate) { sepImm_ = immediate; }
  bool IsAutoCalcHeight() const { return autoCalcHeight_; }
  void SetAutoCalcHeight(bool autoCalc);

 private:
  // Separators are kept as attributes only; this toolkit draws and drags none.
  int sepHeight_ = 0;
  bool sepImm_ = false;
  bool autoCalcHeight_ = false;
};

}  // namespace VelUI
