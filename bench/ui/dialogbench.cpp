// dialogbench.cpp - how long a skin's dialog takes from nothing to its first frame: the tree built
// from its markup (window created, not shown), the first layout and paint into a bitmap (images
// loaded on the way) at one scale; then, apart, what showing it on the display adds under Wine.
// Also the parts that are the platform's: Wine creating the window around the toolkit's WM_CREATE,
// and what this machine charges for memory touched for the first time, which the images and the
// off-screen bitmap are made of.
// Usage: dialogbench SKIN.zip [PERCENT [RUNS]]
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <vector>

#include "skinwindow.h"
#include "uiresource.h"

#include "benchcanvas.h"
#include "benchutil.h"

using namespace VelUI;

namespace {

class BenchDialog : public CSkinWindow {
 public:
  explicit BenchDialog(int dpi) : dpi_(dpi) {}

 protected:
  const wchar_t* GetWindowClassName() const override { return L"VelUiDialogBench"; }
  std::wstring GetSkinFile() override { return L"Layout/Layout.xml"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_CREATE) createEntered = BenchNowMs();
    const LRESULT result = CSkinWindow::HandleMessage(msg, wParam, lParam);
    if (msg == WM_CREATE) createLeft = BenchNowMs();
    return result;
  }
  // As the install dialog does: the monitor's DPI is applied once the tree exists.
  void InitWindow() override {
    treeBuilt = BenchNowMs();
    CPaintManager::SetDpiForAllWindows(dpi_);
    dpiApplied = BenchNowMs();
  }

 public:
  double treeBuilt = 0, dpiApplied = 0, createEntered = 0, createLeft = 0;

 private:
  int dpi_;
};

struct Run {
  double build = 0, dpi = 0, paint = 0, shown = 0, cpu = 0, wine = 0;
  size_t freshBytes = 0;
  size_t pixels = 0;
};

// Paints until the window has nothing left to paint: a layered window repaints once after its
// first layout, so one UpdateWindow is not always the whole first frame.
void paint_until_done(HWND hwnd) {
  for (int i = 0; i < 8; ++i) {
    UpdateWindow(hwnd);
    if (!GetUpdateRect(hwnd, nullptr, FALSE)) return;
  }
}

// The first layout and paint of the tree into a bitmap of the client size, as the paint manager
// does off-screen: the toolkit's own work, without the display.
double layout_and_paint(HWND hwnd, CPaintManager& pm, CControl* root, size_t& pixels) {
  const double start = BenchNowMs();
  RECT client = {};
  GetClientRect(hwnd, &client);
  BenchCanvas canvas(client.right, client.bottom);
  pm.GetImageCache().SetPaintTarget(canvas.dc(), canvas.pixels());
  root->SetPos(client, false);
  root->Paint(canvas.dc(), client, nullptr);
  GdiFlush();
  pm.GetImageCache().SetPaintTarget(nullptr, {});
  pixels = static_cast<size_t>(client.right) * client.bottom;
  return BenchNowMs() - start;
}

Run run_once(int dpi) {
  Run r;
  BenchDialog dialog(dpi);
  const double cpuStart = BenchThreadCpuMs();
  double start = BenchNowMs();
  HWND hwnd = dialog.Create(nullptr, L"bench", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW);
  CControl* root = dialog.GetPaintManager().GetRoot();
  if (!hwnd || !root) return r;
  const double created = BenchNowMs();
  r.build = dialog.treeBuilt - start;
  r.dpi = created - dialog.treeBuilt;
  r.wine = (dialog.createEntered - start) + (created - dialog.createLeft);
  r.paint = layout_and_paint(hwnd, dialog.GetPaintManager(), root, r.pixels);
  r.cpu = BenchThreadCpuMs() - cpuStart;
  r.freshBytes = r.pixels * 4 + dialog.GetPaintManager().GetImageCache().BitmapBytes();
  // The whole first frame on the display, images already loaded: Wine's part of a first show.
  start = BenchNowMs();
  ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  paint_until_done(hwnd);
  r.shown = BenchNowMs() - start;
  DestroyWindow(hwnd);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  return r;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    fwprintf(stderr, L"usage: dialogbench SKIN.zip [PERCENT [RUNS]]\n");
    return 2;
  }
  const int percent = argc > 2 ? _wtoi(argv[2]) : 150;
  const int runs = argc > 3 ? _wtoi(argv[3]) : 15;
  std::vector<unsigned char> zip;
  if (!BenchReadFile(argv[1], zip)) return 2;
  SetSkinArchive(zip.data(), zip.size(), L"");
  CPaintManager::SetInstance(GetModuleHandleW(nullptr));
  const int dpi = MulDiv(percent, 96, 100);
  run_once(dpi);  // warm the code, the fonts and the allocator
  std::vector<double> build, dpiStep, paint, total, shown, wine, own;
  double cpu = 0;
  Run last;
  for (int i = 0; i < runs; ++i) {
    last = run_once(dpi);
    build.push_back(last.build);
    paint.push_back(last.paint);
    dpiStep.push_back(last.dpi);
    total.push_back(last.build + last.dpi + last.paint);
    wine.push_back(last.wine);
    own.push_back(total.back() - last.wine);
    shown.push_back(last.shown);
    cpu += last.cpu;
  }
  const double cpuPerRun = cpu / runs;
  std::vector<double> touch;
  for (int i = 0; i < runs; ++i) touch.push_back(BenchFirstTouchMs(10.0));
  const double perMb = BenchMedian(touch) / 10.0;
  wprintf(L"dialog of the skin at %d %% (%zu pixels), median of %d runs\n", percent, last.pixels, runs);
  wprintf(L"  markup to first frame %6.2f ms   (goal 30 ms: ratio %.2f)\n", BenchMedian(total),
          BenchMedian(total) / 30.0);
  wprintf(L"  the toolkit's part    %6.2f ms   (all but Wine creating the window: ratio %.2f)\n", BenchMedian(own),
          BenchMedian(own) / 30.0);
  wprintf(L"  Wine creating it      %6.2f ms   (CreateWindowEx around the toolkit's WM_CREATE: the window, the\n"
          L"                                   thread's IME window, the creation messages)\n",
          BenchMedian(wine));
  wprintf(L"  build the tree        %6.2f ms   (window created; markup parse, controls, attributes, fonts)\n",
          BenchMedian(build));
  wprintf(L"  apply the DPI         %6.2f ms   (fonts again at the scale, window resized)\n", BenchMedian(dpiStep));
  wprintf(L"  first layout + paint  %6.2f ms   (into a bitmap; the first view's images decoded on the way)\n",
          BenchMedian(paint));
  wprintf(L"  then shown            %6.2f ms   (Wine: map the window and its shadow, present the frame)\n",
          BenchMedian(shown));
  wprintf(L"  processor time        %6.2f ms   per run to the first frame (on a busy machine wall time waits for\n"
          L"                                   other work, this does not; Wine counts 10 ms ticks: a mean)\n", cpuPerRun);
  const double freshMb = static_cast<double>(last.freshBytes) / 1048576.0;
  wprintf(L"  of which new memory   %6.2f ms   (%.1f MiB of bitmaps written for the first time, the frame and its\n"
          L"                                   images; this machine takes %.2f ms per MiB for that)\n",
          freshMb * perMb, freshMb, perMb);
  CPaintManager::ShutdownUi();
  return 0;
}
