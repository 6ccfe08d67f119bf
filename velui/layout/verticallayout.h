// verticallayout.h - CVerticalLayout: children flow top to bottom and share the free height.
#pragma once
#include "flowlayout.h"

namespace VelUI {

class CVerticalLayout : public CFlowLayout {
 public:
  CVerticalLayout() : CFlowLayout(FlowAxis::kVertical) {}
  const wchar_t* GetClass() const override;
  void* GetInterfaceByName(const std::wstring& name) override;

 protected:
  // Child padding along y, each child aligned by its own horizontal align.
  FlowOptions FlowRules() const override;
};

}  // namespace VelUI
