// verticallayout.cpp - CVerticalLayout: the vertical flow.
#include "verticallayout.h"

namespace VelUI {

const wchar_t* CVerticalLayout::GetClass() const { return L"VerticalLayout"; }

void* CVerticalLayout::GetInterfaceByName(const std::wstring& name) {
  if (name == L"VerticalLayout") return this;
  return CContainer::GetInterfaceByName(name);
}

FlowOptions CVerticalLayout::FlowRules() const { return VerticalFlow(GetChildPaddingV()); }

}  // namespace VelUI
