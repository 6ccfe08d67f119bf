// windowtest.h - shared pieces of the window tests: message pumping, probe controls the skins use,
// a skinned test window built from a document at a DPI, and reading the off-screen bitmap.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "control.h"
#include "messagepump.h"
#include "paintmanager.h"
#include "skinwindow.h"

namespace VelUITest {

using ::Pump;

// Registers the probe classes once: "ClickProbe" (a control that notifies "click" on a release
// inside, like a button) and "TextProbe" (draws its text, as outline text when the window asks).
void RegisterProbes();

// A skinned window whose skin is the given document (text or file name), shown at a DPI.
class TestWindow : public VelUI::CSkinWindow {
 public:
  explicit TestWindow(std::wstring skin, int dpi = 96) : skin_(std::move(skin)), dpi_(dpi) {}
  ~TestWindow() override;

  // Creates and shows the window at (x, y), active or not; the layout's size decides its size.
  HWND Open(int x = 100, int y = 100, HWND owner = nullptr, bool activate = false);
  VelUI::CPaintManager& Manager() { return paintManager_; }
  VelUI::CControl* Find(const wchar_t* name) { return paintManager_.FindControl(name); }
  // The off-screen pixel at a client point (0xAARRGGBB); 0xDEADBEEF outside the bitmap.
  uint32_t Pixel(int x, int y) const;
  // The answer of WM_NCHITTEST at a client point.
  LRESULT HitTest(int x, int y) const;
  // Press and release the left button at a client point.
  void Click(int x, int y);
  using CSkinWindow::Notify;
  bool StaticAt(const wchar_t* name) { return IsInStaticControl(Find(name), POINT{}); }

  // "type:name" of each notification a handler of this window took.
  std::vector<std::wstring> handled;

 protected:
  const wchar_t* GetWindowClassName() const override { return L"VelUiSkinTest"; }
  std::wstring GetSkinFile() override { return skin_; }
  void InitWindow() override;
  const VelUI::NotifyMap* GetNotifyMap() const override;
  void OnClick(VelUI::NotifyEvent& msg) override;
  void OnSpecial(VelUI::NotifyEvent& msg);
  void OnTimerParams(WPARAM wParam, LPARAM lParam);

 private:
  std::wstring skin_;
  int dpi_;
};

// Writes premultiplied BGRA pixels (row by row) as a PNG file, their alpha ignored when opaque;
// false on failure.
bool WritePng(const std::wstring& path, const uint32_t* pixels, int width, int height, bool opaque = false);

}  // namespace VelUITest
