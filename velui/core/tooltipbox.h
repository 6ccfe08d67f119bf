// tooltipbox.h - CToolTipBox, a window's one tooltip: a tracking tooltip window made at first use,
// the control it shows for, its colours and the hover time before it shows.
#pragma once
#include <windows.h>

#include <string>

namespace VelUI {

class CControl;

class CToolTipBox {
 public:
  CToolTipBox() = default;
  ~CToolTipBox() { Destroy(); }
  CToolTipBox(const CToolTipBox&) = delete;
  CToolTipBox& operator=(const CToolTipBox&) = delete;

  // Shows control's tooltip text over its rectangle at the cursor.
  void Show(HWND owner, HINSTANCE instance, CControl* control);
  void Hide(HWND owner);
  void Destroy();

  HWND Window() const { return window_; }
  CControl* Control() const { return control_; }
  void Forget() { control_ = nullptr; }
  // The hover time for mouse tracking: the tooltip's own delay once it exists.
  UINT HoverTime() const;
  void SetHoverTime(UINT ms) { hoverTime_ = ms; }
  void SetColors(DWORD back, DWORD text) {
    back_ = back;
    text_ = text;
  }
  void SetBackColor(DWORD back) { back_ = back; }
  void SetTextColor(DWORD text) { text_ = text; }

 private:
  bool Create(HWND owner, HINSTANCE instance);

  HWND window_ = nullptr;
  CControl* control_ = nullptr;
  UINT hoverTime_ = 400;
  DWORD back_ = 0xFFFFFE;
  DWORD text_ = 0;
};

}  // namespace VelUI
