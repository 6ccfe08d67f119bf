// controlwindow.h - the control tests' window: a paint manager over a plain window at a DPI,
// a vertical root the test fills, notifications recorded, pixels read back, input posted.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "messagepump.h"
#include "paintmanager.h"
#include "verticallayout.h"

namespace velui_test {

class Recorder : public VelUI::INotify {
 public:
  struct Seen {
    std::wstring type;
    VelUI::CControl* sender;
    WPARAM wParam;
  };
  void Notify(VelUI::NotifyEvent& msg) override { seen.push_back({msg.type, msg.sender, msg.wParam}); }
  int Count(const wchar_t* type, VelUI::CControl* sender = nullptr) const;
  // The notification types a sender got, in order (all senders when null).
  std::vector<std::wstring> Types(VelUI::CControl* sender = nullptr) const;
  void Clear() { seen.clear(); }
  std::vector<Seen> seen;
};

using ::Pump;

// A window of width × height at 100 %, scaled to the DPI before the tree is attached; the default
// font is Tahoma 12 (a TrueType face, so GDI+ can use it too).
class ControlWindow {
 public:
  ControlWindow(int width, int height, int dpi = 96, bool layered = false);
  ~ControlWindow();
  ControlWindow(const ControlWindow&) = delete;
  ControlWindow& operator=(const ControlWindow&) = delete;

  // Attaches the root, shows and paints the window.
  void Show();
  // Lays out and paints what is pending.
  void Repaint();
  // The off-screen pixel (0xAARRGGBB as stored).
  uint32_t Pixel(int x, int y) const;
  uint32_t Rgb(int x, int y) const { return Pixel(x, y) & 0xFFFFFF; }
  // Columns of [left, right) in row y whose colour is not `background`.
  int CountOther(int y, int left, int right, uint32_t background) const;
  void MouseDown(POINT pt);
  void MouseUp(POINT pt);
  void MouseMove(POINT pt);
  // WM_KEYDOWN, the character typed with it (if any), WM_KEYUP, through the message loop.
  void Key(UINT vk, wchar_t ch = 0);
  void Char(wchar_t ch);
  HWND hwnd() const { return hwnd_; }

  VelUI::CPaintManager pm;
  VelUI::CVerticalLayout* root = nullptr;
  Recorder recorder;

 private:
  HWND hwnd_ = nullptr;
};

// A 24-bit BMP file of one colour, written to the temporary folder; its path.
std::wstring WriteSolidBmp(const wchar_t* name, int width, int height, COLORREF color);

}  // namespace velui_test
