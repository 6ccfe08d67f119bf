// horizontallayout.cpp - CHorizontalLayout: placement from the shared layout maths.
#include "horizontallayout.h"

#include "attrvalue.h"
#include "rectconv.h"

namespace VelUI {

const wchar_t* CHorizontalLayout::GetClass() const { return L"HorizontalLayout"; }

void* CHorizontalLayout::GetInterfaceByName(const std::wstring& name) {
  if (name == L"HorizontalLayout") return this;
  return CContainer::GetInterfaceByName(name);
}

void CHorizontalLayout::SetPos(RECT rc, bool invalidate) {
  CControl::SetPos(rc, invalidate);
  const RECT inner = InnerRect();
  // Without scroll bars the needed sizes change nothing.
  if (items_.empty()) {
    UpdateScrollBars(inner, 0, 0);
    return;
  }
  HorizontalOptions options;
  options.childPadding = GetChildPadding();
  options.valign = GetChildVAlign();
  options.expandBalance = expandBalance_;
  const std::vector<LayoutPlacement> placed = LayoutHorizontal(ToUiRect(inner), LayoutItems(), options, Measurer());
  for (size_t i = 0; i < placed.size() && i < items_.size(); ++i) {
    if (placed[i].kind == LayoutPlacement::kFloat)
      PlaceFloatChild(static_cast<int>(i));
    else if (placed[i].kind == LayoutPlacement::kFlow)
      items_[i]->SetPos(ToRect(placed[i].rect), false);
  }
  UpdateScrollBars(inner, 0, 0);
}

SIZE CHorizontalLayout::MeasureSize(SIZE available) {
  SIZE size = CContainer::MeasureSize(available);
  if (!autoCalcWidth_) return size;
  int width = 0;
  for (CControl* child : items_)
    if (!child->IsFloat()) width += child->GetFixedWidth();
  size.cx = width;
  return size;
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
