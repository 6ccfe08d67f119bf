// shadow.h - CShadow: a soft drop shadow around a window, in a layered window of its own that
// follows, hides and shows with it. One per paint manager; UI thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

namespace VelUI {

class CPaintManager;

class CShadow {
 public:
  CShadow() = default;
  ~CShadow();
  CShadow(const CShadow&) = delete;
  CShadow& operator=(const CShadow&) = delete;

  // Gives the manager's window a shadow when the window's settings ask for one ("showshadow");
  // false when they do not. The shadow's own window is made once the parent is visible and has
  // painted: the parent's first frame does not wait for it.
  bool Create(CPaintManager* manager);
  // Removes the shadow window and lets go of the parent.
  void Destroy();
  // The shadow's window; none before the parent's first paint.
  HWND GetHWND() const { return window_; }
  // The last drawn pixels (premultiplied ARGB, row by row) and their size.
  const std::vector<uint32_t>& Pixels() const { return pixels_; }
  SIZE PixelSize() const { return drawnSize_; }

 private:
  enum Status : unsigned { kEnabled = 1, kVisible = 2, kParentVisible = 4 };

  static LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static bool RegisterShadowClass();
  // Follows the parent: hidden, or drawn (when its size changed) and placed around it.
  void Sync(bool redraw);
  bool MakeWindow();
  void Hide();
  void Draw(const RECT& parentRect);
  void Place(const RECT& parentRect, UINT flags);
  void Detach();

  CPaintManager* manager_ = nullptr;
  HWND parent_ = nullptr;
  HWND window_ = nullptr;
  unsigned status_ = 0;
  bool parentPainted_ = false;
  SIZE drawnSize_ = {};
  SIZE parentSize_ = {};
  std::vector<uint32_t> pixels_;
};

}  // namespace VelUI
