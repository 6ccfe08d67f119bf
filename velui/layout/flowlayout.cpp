// flowlayout.cpp - CFlowLayout: placement from the shared flow routine, auto size, attributes.
#include "flowlayout.h"

#include "attrvalue.h"
#include "rectconv.h"

namespace VelUI {

// The base places this control first, so InnerRect already reflects rc when the shared flow
// routine computes one placement per item from LayoutItems, FlowRules and Measurer.
void CFlowLayout::SetPos(RECT rc, bool invalidate) {
  CControl::SetPos(rc, invalidate);
  const RECT inner = InnerRect();
  const std::vector<LayoutPlacement> placed = LayoutFlow(ToUiRect(inner), LayoutItems(), FlowRules(), Measurer());
  // The loop runs to the shorter of the two lists, so a placement list longer or shorter than
  // items_ never indexes past either. A placement of any kind other than kFloat or kFlow leaves
  // its child where it was.
  for (size_t i = 0; i < placed.size() && i < items_.size(); ++i) {
    if (placed[i].kind == LayoutPlacement::kFloat)
      PlaceFloatChild(static_cast<int>(i));
    else if (placed[i].kind == LayoutPlacement::kFlow)
      items_[i]->SetPos(ToRect(placed[i].rect), false);
  }
  // Without scroll bars the needed sizes change nothing.
  UpdateScrollBars(inner, 0, 0);
}

// Without auto size the container's measure stands. With it, only the axis dimension is replaced
// by the sum of the non-float children's fixed sizes; child padding is not added. For example,
// horizontal children with fixed widths 40, 0 and 60 give cx = 100, while cy keeps the container's
// value.
SIZE CFlowLayout::MeasureSize(SIZE available) {
  SIZE size = CContainer::MeasureSize(available);
  if (!autoCalc_) return size;
  const bool horizontal = axis_ == FlowAxis::kHorizontal;
  int total = 0;
  for (CControl* child : items_)
    if (!child->IsFloat()) total += horizontal ? child->GetFixedWidth() : child->GetFixedHeight();
  (horizontal ? size.cx : size.cy) = total;
  return size;
}

// An unchanged value returns without work. A change asks the parent to lay out again, because this
// control's measured size along the axis now comes from a different rule.
void CFlowLayout::SetAutoCalcSize(bool autoCalc) {
  if (autoCalc == autoCalc_) return;
  autoCalc_ = autoCalc;
  RequestParentLayout();
}

// The names depend on the axis. A horizontal layout takes "sepwidth" and "autocalcwidth", and a
// vertical one takes "sepheight" and "autocalcheight". The other axis's names fall through to
// CContainer. Setting the separator size or mode requests no layout.
void CFlowLayout::SetAttribute(const std::wstring& name, const std::wstring& value) {
  const bool horizontal = axis_ == FlowAxis::kHorizontal;
  if (name == (horizontal ? L"sepwidth" : L"sepheight"))
    SetSepSize(ParseInt(value));
  else if (name == L"sepimm")
    SetSepImmMode(ParseBool(value));
  else if (name == (horizontal ? L"autocalcwidth" : L"autocalcheight"))
    SetAutoCalcSize(ParseBool(value));
  else
    CContainer::SetAttribute(name, value);
}

}  // namespace VelUI
