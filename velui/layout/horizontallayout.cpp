// horizontallayout.cpp - CHorizontalLayout: the horizontal flow and its remainder balancing.
#include "horizontallayout.h"

#include "attrvalue.h"

namespace VelUI {

const wchar_t* CHorizontalLayout::GetClass() const { return L"HorizontalLayout"; }

void* CHorizontalLayout::GetInterfaceByName(const std::wstring& name) {
  if (name == L"HorizontalLayout") return this;
  return CContainer::GetInterfaceByName(name);
}

// The options are built fresh at each layout from the current child padding, child valign and
// balance flag, so a change to any of them shows at the next SetPos.
FlowOptions CHorizontalLayout::FlowRules() const {
  HorizontalOptions options;
  options.childPadding = GetChildPadding();
  options.valign = GetChildVAlign();
  options.expandBalance = expandBalance_;
  return HorizontalFlow(options);
}

// An unchanged value returns without work. A change lays out this control again, not its parent,
// since balancing moves pixels between the children only.
void CHorizontalLayout::SetExpandBalance(bool balance) {
  if (balance == expandBalance_) return;
  expandBalance_ = balance;
  RequestLayout();
}

// "ExpandBalance" is matched case-sensitively. Any other name goes on to the flow's axis-dependent
// attributes.
void CHorizontalLayout::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"ExpandBalance")
    SetExpandBalance(ParseBool(value));
  else
    CFlowLayout::SetAttribute(name, value);
}

}  // namespace VelUI
