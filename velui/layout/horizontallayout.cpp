// horizontallayout.cpp - CHorizontalLayout: placement from the shared layout maths.
#include "horizontallayout.h"

#include "attrvalue.h"

namespace VelUI {

const wchar_t* CHorizontalLayout::GetClass() const { return L"HorizontalLayout"; }

void* CHorizontalLayout::GetInterfaceByName(const std::wstring& name) {
  if (name == L"HorizontalLayout") return this;
  return CContainer::GetInterfaceByName(name);
}

void CHorizontalLayout::SetPos(RECT rc, bool invalidate) {
  CControl::SetPos(rc, invalidate);
  HorizontalOptions options;
  options.childPadding = GetChildPadding();
  options.valign = GetChildVAlign();
  options.expandBalance = expandBalance_;
  FlowChildren(HorizontalFlow(options));
}

SIZE CHorizontalLayout::MeasureSize(SIZE available) {
  return MeasureFlow(available, FlowAxis::kHorizontal, autoCalcWidth_);
}

void CHorizontalLayout::SetAutoCalcWidth(bool autoCalc) {
  if (autoCalc == autoCalcWidth_) return;
  autoCalcWidth_ = autoCalc;
  RequestParentLayout();
}

void CHorizontalLayout::SetExpandBalance(bool balance) {
  if (balance == expandBalance_) return;
  expandBalance_ = balance;
  RequestLayout();
}

void CHorizontalLayout::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"sepwidth")
    SetSepWidth(ParseInt(value));
  else if (name == L"sepimm")
    SetSepImmMode(ParseBool(value));
  else if (name == L"autocalcwidth")
    SetAutoCalcWidth(ParseBool(value));
  else if (name == L"ExpandBalance")
    SetExpandBalance(ParseBool(value));
  else
    CContainer::SetAttribute(name, value);
}

}  // namespace VelUI
