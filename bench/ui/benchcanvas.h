// benchcanvas.h - the UI benchmarks' bitmap to paint into, made as the paint manager makes its own.
#pragma once
#include <windows.h>

#include "dibblend.h"
#include "prefault.h"

// A 32-bit top-down bitmap selected into a memory DC, as the paint manager paints off-screen.
class BenchCanvas {
 public:
  BenchCanvas(int width, int height) : dc_(CreateCompatibleDC(nullptr)) {
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof bi.bmiHeader, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    // As the paint manager makes its off-screen bitmap resident.
    VelUI::PrefaultPixels(bits, static_cast<SIZE_T>(width) * height * 4);
    old_ = SelectObject(dc_, bitmap_);
    pixels_ = {bitmap_, static_cast<const uint32_t*>(bits), width, height};
  }
  ~BenchCanvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  BenchCanvas(const BenchCanvas&) = delete;
  BenchCanvas& operator=(const BenchCanvas&) = delete;
  HDC dc() const { return dc_; }
  // What the paint manager tells its image cache of its own off-screen bitmap.
  const VelUI::DibPixels& pixels() const { return pixels_; }

 private:
  HDC dc_;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  VelUI::DibPixels pixels_;
};
