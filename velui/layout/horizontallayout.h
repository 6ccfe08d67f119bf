// horizontallayout.h - CHorizontalLayout: children flow left to right and share the free width.
#pragma once
#include "flowlayout.h"

namespace VelUI {

class CHorizontalLayout : public CFlowLayout {
 public:
  CHorizontalLayout() : CFlowLayout(FlowAxis::kHorizontal) {}
  const wchar_t* GetClass() const override;
  void* GetInterfaceByName(const std::wstring& name) override;
  // "ExpandBalance" besides the flow's attributes.
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

  // The division remainder goes one pixel each to the stretching children before the last.
  bool IsExpandBalance() const { return expandBalance_; }
  void SetExpandBalance(bool balance);

 protected:
  // Child padding along x, every child aligned by the container's child valign.
  FlowOptions FlowRules() const override;

 private:
  bool expandBalance_ = false;
};

}  // namespace VelUI
