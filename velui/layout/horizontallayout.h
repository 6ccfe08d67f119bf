// horizontallayout.h - CHorizontalLayout: children flow left to right and share the free width.
#pragma once
#include "container.h"

namespace VelUI {

class CHorizontalLayout : public CContainer {
 public:
  const wchar_t* GetClass() const override;
  void* GetInterfaceByName(const std::wstring& name) override;
  void SetPos(RECT rc, bool invalidate = true) override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  // With "autocalcwidth" the width is the sum of the non-float children's fixed widths.
  SIZE MeasureSize(SIZE available) override;

  int GetSepWidth() const { return sepWidth_; }
  void SetSepWidth(int width) { sepWidth_ = width; }
  bool IsSepImmMode() const { return sepImm_; }
  void SetSepImmMode(bool immediate) { sepImm_ = immediate; }
  bool IsAutoCalcWidth() const { return autoCalcWidth_; }
  void SetAutoCalcWidth(bool autoCalc);
  // The division remainder goes one pixel each to the stretching children before the last.
  bool IsExpandBalance() const { return expandBalance_; }
  void SetExpandBalance(bool balance);

 private:
  // Separators are kept as attributes only; this toolkit draws and drags none.
  int sepWidth_ = 0;
  bool sepImm_ = false;
  bool autoCalcWidth_ = false;
  bool expandBalance_ = false;
};

}  // namespace VelUI
