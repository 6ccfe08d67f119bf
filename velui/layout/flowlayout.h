// flowlayout.h - CFlowLayout: children flow along one axis and share the free room; the vertical
// and horizontal layouts are its two axes.
#pragma once
#include "container.h"

namespace VelUI {

class CFlowLayout : public CContainer {
 public:
  explicit CFlowLayout(FlowAxis axis) : axis_(axis) {}

  void SetPos(RECT rc, bool invalidate = true) override;
  // "sepwidth"/"sepheight", "sepimm" and "autocalcwidth"/"autocalcheight" by the axis.
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  // With auto size, the size along the axis is the sum of the non-float children's fixed sizes.
  SIZE MeasureSize(SIZE available) override;

  FlowAxis Axis() const { return axis_; }
  int GetSepSize() const { return sepSize_; }
  void SetSepSize(int size) { sepSize_ = size; }
  bool IsSepImmMode() const { return sepImm_; }
  void SetSepImmMode(bool immediate) { sepImm_ = immediate; }
  bool IsAutoCalcSize() const { return autoCalc_; }
  void SetAutoCalcSize(bool autoCalc);

 protected:
  // How this layout's flow runs: its child padding along the axis and its alignment across.
  virtual FlowOptions FlowRules() const = 0;

 private:
  FlowAxis axis_;
  // Separators are kept as attributes only; this toolkit draws and drags none.
  int sepSize_ = 0;
  bool sepImm_ = false;
  bool autoCalc_ = false;
};

}  // namespace VelUI
