// container.h - IContainer, through which children are added, and CContainer, the control that
// owns children and stacks them over its inner area (float children by their own rules).
#pragma once
#include <windows.h>

#include <vector>

#include "control.h"
#include "layoutmath.h"

namespace VelUI {

class IContainer {
 public:
  virtual CControl* GetItemAt(int index) const = 0;
  virtual int GetItemIndex(CControl* control) const = 0;
  virtual bool SetItemIndex(CControl* control, int index) = 0;
  virtual int GetCount() const = 0;
  // The container owns an added control; false (and not owned) for a null control.
  virtual bool Add(CControl* control) = 0;
  virtual bool AddAt(CControl* control, int index) = 0;
  virtual bool Remove(CControl* control) = 0;
  virtual bool RemoveAt(int index) = 0;
  virtual void RemoveAll() = 0;

 protected:
  ~IContainer() = default;
};

class CContainer : public CControl, public IContainer {
 public:
  CContainer() = default;
  ~CContainer() override;

  const wchar_t* GetClass() const override;
  void* GetInterfaceByName(const std::wstring& name) override;

  CControl* GetItemAt(int index) const override;
  int GetItemIndex(CControl* control) const override;
  bool SetItemIndex(CControl* control, int index) override;
  int GetCount() const override;
  bool Add(CControl* control) override;
  bool AddAt(CControl* control, int index) override;
  bool Remove(CControl* control) override;
  bool RemoveAt(int index) override;
  void RemoveAll() override;

  void SetManager(CPaintManager* manager, CControl* parent, bool init = true) override;
  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;
  CControl* FindControl(FindControlProc proc, void* data, UINT flags) override;
  void SetPos(RECT rc, bool invalidate = true) override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  bool Paint(HDC dc, const RECT& paint, CControl* stop) override;

  virtual RECT GetInset() const;
  virtual void SetInset(RECT inset);
  virtual bool IsDPIInset() const;
  virtual void SetDPIInset(bool dpi);
  virtual bool IsDpiChildPadding() const;
  virtual void SetDpiChildPadding(bool dpi);
  virtual int GetChildPadding() const;   // along x
  virtual int GetChildPaddingV() const;  // along y
  virtual void SetChildPadding(int x, int y);
  // The child's float align when it has one, else the container's child align.
  virtual UINT GetChildAlign(CControl* child) const;
  virtual void SetChildAlign(UINT align);
  virtual UINT GetChildVAlign() const;
  virtual void SetChildVAlign(UINT align);
  virtual void PlaceFloatChild(int index);
  // No scroll bars in this toolkit: nothing to update.
  virtual void UpdateScrollBars(const RECT& rc, int cxNeeded, int cyNeeded);

  bool IsMouseChildEnabled() const { return mouseChild_; }
  void SetMouseChildEnabled(bool enable) { mouseChild_ = enable; }
  bool IsAutoDestroy() const { return autoDestroy_; }
  void SetAutoDestroy(bool destroy) { autoDestroy_ = destroy; }
  bool IsDelayedDestroy() const { return delayedDestroy_; }
  void SetDelayedDestroy(bool delayed) { delayedDestroy_ = delayed; }

 protected:
  // The item rectangle minus the (scaled) inset.
  RECT InnerRect() const;
  // What the layout maths needs of a child, scaled.
  static LayoutItem LayoutItemOf(CControl* child);
  // The same for every child, with the align from GetChildAlign.
  std::vector<LayoutItem> LayoutItems();
  // MeasureSize of the child at an index, for the layout maths.
  MeasureFn Measurer();
  // Detaches a removed child from the manager and destroys it as the flags say.
  void DiscardChild(CControl* child);

  std::vector<CControl*> items_;
  RECT inset_ = {};
  bool dpiInset_ = true;
  bool dpiChildPadding_ = false;
  SIZE childPadding_ = {};
  UINT childAlign_ = 0;
  UINT childVAlign_ = 0;
  bool autoDestroy_ = true;
  bool delayedDestroy_ = true;
  bool mouseChild_ = true;
};

}  // namespace VelUI
