// tablayout.h - CTabLayout: one child shown at a time; a change is announced as "tabselect".
#pragma once
#include "container.h"

namespace VelUI {

class CTabLayout : public CContainer {
 public:
  const wchar_t* GetClass() const override;
  void* GetInterfaceByName(const std::wstring& name) override;
  bool Add(CControl* control) override;
  bool AddAt(CControl* control, int index) override;
  bool Remove(CControl* control) override;
  void RemoveAll() override;
  void SetPos(RECT rc, bool invalidate = true) override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

  int GetCurSel() const { return current_; }
  int GetPrevSel() const { return previous_; }
  // False for an index outside the children; true without a change for the current one. With
  // trigger the page takes the focus and "tabselect" (new index, previous index) is sent.
  virtual bool SelectItem(int index, bool trigger = true);
  virtual bool SelectItem(CControl* control, bool trigger = true);

 private:
  int current_ = -1;
  int previous_ = -1;
};

}  // namespace VelUI
