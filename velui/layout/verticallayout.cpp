// verticallayout.cpp - CVerticalLayout: placement from the shared layout maths.
#include "verticallayout.h"

#include "attrvalue.h"

namespace VelUI {

const wchar_t* CVerticalLayout::GetClass() const { return L"VerticalLayout"; }

void* CVerticalLayout::GetInterfaceByName(const std::wstring& name) {
  if (name == L"VerticalLayout") return this;
  return CContainer::GetInterfaceByName(name);
}

void CVerticalLayout::SetPos(RECT rc, bool invalidate) {
  CControl::SetPos(rc, invalidate);
  FlowChildren(VerticalFlow(GetChildPaddingV()));
}

SIZE CVerticalLayout::MeasureSize(SIZE available) {
  return MeasureFlow(available, FlowAxis::kVertical, autoCalcHeight_);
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
