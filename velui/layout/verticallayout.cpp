// verticallayout.cpp - CVerticalLayout: placement from the shared layout maths.
#include "verticallayout.h"

#include "attrvalue.h"
#include "rectconv.h"

namespace VelUI {

const wchar_t* CVerticalLayout::GetClass() const { return L"VerticalLayout"; }

void* CVerticalLayout::GetInterfaceByName(const std::wstring& name) {
  if (name == L"VerticalLayout") return this;
  return CContainer::GetInterfaceByName(name);
}

void CVerticalLayout::SetPos(RECT rc, bool invalidate) {
  CControl::SetPos(rc, invalidate);
  const RECT inner = InnerRect();
  // Without scroll bars the needed sizes change nothing.
  if (items_.empty()) {
    UpdateScrollBars(inner, 0, 0);
    return;
  }
  const std::vector<LayoutPlacement> placed =
      LayoutVertical(ToUiRect(inner), LayoutItems(), GetChildPaddingV(), Measurer());
  for (size_t i = 0; i < placed.size() && i < items_.size(); ++i) {
    if (placed[i].kind == LayoutPlacement::kFloat)
      PlaceFloatChild(static_cast<int>(i));
    else if (placed[i].kind == LayoutPlacement::kFlow)
      items_[i]->SetPos(ToRect(placed[i].rect), false);
  }
  UpdateScrollBars(inner, 0, 0);
}

SIZE CVerticalLayout::MeasureSize(SIZE available) {
  SIZE size = CContainer::MeasureSize(available);
  if (!autoCalcHeight_) return size;
  int height = 0;
  for (CControl* child : items_)
    if (!child->IsFloat()) height += child->GetFixedHeight();
  size.cy = height;
  return size;
}

void CVerticalLayout::SetAutoCalcHeight(bool autoCalc) {
  if (autoCalc == autoCalcHeight_) return;
  autoCalcHeight_ = autoCalc;
  RequestParentLayout();
}

void CVerticalLayout::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"sepheight")
    SetSepHeight(ParseInt(value));
  else if (name == L"sepimm")
    SetSepImmMode(ParseBool(value));
  else if (name == L"autocalcheight")
    SetAutoCalcHeight(ParseBool(value));
  else
    CContainer::SetAttribute(name, value);
}

}  // namespace VelUI
