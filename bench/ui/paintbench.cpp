// paintbench.cpp - how long a full layout and paint of a dialog-sized tree takes, and how much a
// hover repaints. A 600 × 460 window (not layered) with ~60 controls at a given scale.
// Usage: paintbench [PERCENT [RUNS]]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "horizontallayout.h"
#include "paintmanager.h"
#include "verticallayout.h"

#include "benchcanvas.h"
#include "benchutil.h"

using namespace VelUI;

namespace {

LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* pm = reinterpret_cast<CPaintManager*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  LRESULT result = 0;
  if (pm && pm->HandleWindowMessage(msg, wParam, lParam, result)) return result;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Twelve rows of five controls under a root: gradients, rounded borders, spacers; the last
// control of each row answers hover with a repaint.
CControl* build_tree(std::vector<CControl*>& hoverable) {
  auto* root = new CVerticalLayout;
  root->SetBkColor(0xFFF4F6F8);
  for (int r = 0; r < 12; ++r) {
    auto* row = new CHorizontalLayout;
    row->SetFixedHeight(30);
    row->SetPadding(RECT{10, 6, 10, 0});
    for (int c = 0; c < 5; ++c) {
      auto* cell = new CControl;
      cell->SetBkColor(0xFF3080C0 + r * 0x10 + c);
      if (c % 2) cell->SetBkColor2(0xFF80C0F0);
      cell->SetBorderColor(0xFF204060);
      cell->SetBorderSize(RECT{1, 1, 1, 1});
      if (c == 2) cell->SetBorderRound(SIZE{6, 6});
      cell->SetPadding(RECT{4, 0, 4, 0});
      if (c == 4) {
        cell->SetFixedWidth(90);
        cell->SetResponseMouseEnterLeave(true);
        hoverable.push_back(cell);
      }
      row->Add(cell);
    }
    root->Add(row);
  }
  return root;
}

// Layout and paint into a bitmap of the size, once per run: the times.
std::vector<double> paint_into_bitmap(CPaintManager& pm, CControl* root, SIZE size, int runs) {
  BenchCanvas canvas(size.cx, size.cy);
  pm.GetImageCache().SetPaintTarget(canvas.dc(), canvas.pixels());
  const RECT all = {0, 0, size.cx, size.cy};
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const double t = BenchNowMs();
    root->SetPos(all, false);
    root->Paint(canvas.dc(), all, nullptr);
    GdiFlush();
    times.push_back(BenchNowMs() - t);
  }
  pm.GetImageCache().SetPaintTarget(nullptr, {});
  return times;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int percent = argc > 1 ? _wtoi(argv[1]) : 150;
  const int runs = argc > 2 ? _wtoi(argv[2]) : 31;
  WNDCLASSW wc = {};
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VelUiPaintBench";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"bench", WS_POPUP | WS_VISIBLE, 0, 0, 600, 460, nullptr, nullptr,
                              wc.hInstance, nullptr);
  CPaintManager pm;
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&pm));
  pm.Init(hwnd);
  std::vector<CControl*> hoverable;
  CControl* root = build_tree(hoverable);
  pm.AttachRoot(root);
  UpdateWindow(hwnd);
  CPaintManager::SetDpiForAllWindows(MulDiv(percent, 96, 100));
  UpdateWindow(hwnd);
  int controls = 1 + 12 * 6;
  std::vector<double> full;
  for (int i = 0; i < runs; ++i) {
    const double t = BenchNowMs();
    root->RequestLayout();
    pm.Invalidate();
    UpdateWindow(hwnd);
    full.push_back(BenchNowMs() - t);
  }
  // The toolkit's own part: layout and paint into a bitmap of the window's size, no present.
  const SIZE bitmapSize = pm.GetOffscreenSize();
  const std::vector<double> own = paint_into_bitmap(pm, root, bitmapSize, runs);
  // Hover one control: what the window is asked to repaint, and the time it takes.
  RECT client = {}, target = hoverable[5]->GetPos(), dirty = {};
  GetClientRect(hwnd, &client);
  ValidateRect(hwnd, nullptr);
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM((target.left + target.right) / 2, (target.top + target.bottom) / 2));
  GetUpdateRect(hwnd, &dirty, FALSE);
  std::vector<double> hover;
  for (int i = 0; i < runs; ++i) {
    hoverable[5]->Invalidate();
    const double t = BenchNowMs();
    UpdateWindow(hwnd);
    hover.push_back(BenchNowMs() - t);
  }
  const SIZE size = pm.GetOffscreenSize();
  wprintf(L"tree of %d controls at %d %% (%ld x %ld), median of %d runs\n", controls, percent, size.cx, size.cy, runs);
  wprintf(L"  layout + paint       %6.2f ms   (goal 5 ms: ratio %.2f; into a bitmap, the toolkit's own work)\n",
          BenchMedian(own), BenchMedian(own) / 5.0);
  wprintf(L"  full window repaint  %6.2f ms   (the same through WM_PAINT, presented on the display)\n", BenchMedian(full));
  wprintf(L"  hover repaint        %6.2f ms   dirty %ld,%ld-%ld,%ld = the control %ld,%ld-%ld,%ld of %ld x %ld\n",
          BenchMedian(hover), dirty.left, dirty.top, dirty.right, dirty.bottom, target.left, target.top, target.right,
          target.bottom, client.right, client.bottom);
  DestroyWindow(hwnd);
  CPaintManager::ShutdownUi();
  return 0;
}
