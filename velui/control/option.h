// option.h - COption: a button with a selected state (a check box, or one of a group of which
// exactly one is selected); every change of the state is announced as "selectchanged".
#pragma once
#include "button.h"

namespace VelUI {

class COption : public CButton {
 public:
  COption() = default;
  ~COption() override;

  const wchar_t* GetClass() const override;
  void* GetInterfaceByName(const std::wstring& name) override;
  // Joins its group in the window it is attached to.
  void SetManager(CPaintManager* manager, CControl* parent, bool init = true) override;
  // The button's activation, then selected (grouped) or toggled (alone), announced.
  bool Activate() override;
  std::wstring GetToolTip() const override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void PaintBkColor(HDC dc) override;
  void PaintStatusImage(HDC dc) override;
  void PaintForeImage(HDC dc) override;

  std::wstring GetGroup() const { return group_; }
  void SetGroup(const std::wstring& group);
  bool IsSelected() const { return selected_; }
  // Selecting a grouped option deselects the others of its group in the window.
  virtual void Selected(bool selected, bool notify = true);

  std::wstring GetSelectedImage() const { return selectedImage_; }
  void SetSelectedImage(const std::wstring& image);

 protected:
  DWORD CurrentTextColor() const override;
  int CurrentFont() const override;

 private:
  bool selected_ = false;
  std::wstring group_;
  std::wstring selectedImage_;
  std::wstring selectedHotImage_;
  std::wstring selectedPushedImage_;
  std::wstring selectedDisabledImage_;
  std::wstring selectedForeImage_;
  std::wstring selectedStateImage_;
  int selectedStateCount_ = 0;
  DWORD selectedBkColor_ = 0;
  DWORD selectedTextColor_ = 0;
  int selectedFont_ = -1;
  std::wstring selectedToolTip_;
};

}  // namespace VelUI
