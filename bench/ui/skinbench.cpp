// skinbench.cpp - how long the skin takes to become drawable: the layout and font table parsed,
// every image the layout names decoded at one scale, each phase timed on its own.
// Usage: skinbench SKIN.zip [PERCENT [RUNS [-v]]]  (-v: each image's decode time in the last run)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "imagecache.h"
#include "imagepixels.h"
#include "markup.h"
#include "uiresource.h"

#include "benchutil.h"

using namespace VelUI;

namespace {

bool ends_with(const std::wstring& s, const wchar_t* tail) {
  // A tail longer than s is never a match. "bkimage" ends in "image", and so does "image" itself.
  const size_t n = wcslen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Every attribute value of the tree whose name ends in "image": the image descriptions.
void collect_descriptions(CMarkupNodeRef node, std::set<std::wstring>& out) {
  // This walks the siblings in a loop and recurses into the children, so the recursion depth
  // follows the tree's depth. The set keeps each distinct description once.
  for (; node.IsValid(); node = node.NextSibling()) {
    for (unsigned i = 0; i < node.AttributeCount(); ++i) {
      const std::wstring name(node.AttributeName(i));
      if (ends_with(name, L"image")) out.insert(std::wstring(node.AttributeValue(i)));
    }
    if (node.HasChildren()) collect_descriptions(node.FirstChild(), out);
  }
}

struct Phases {
  // parse also includes collecting the descriptions, while total runs from the start of run_once
  // to the last image.
  double parse = 0, describe = 0, read = 0, decode = 0, bitmap = 0, total = 0;
  size_t images = 0, pixels = 0;
};

// This is set only for the last split run, so the per-image lines are printed once.
bool g_verbose = false;

// Loads an image the way the loader does, timing the read, the decode and the bitmap apart.
void load_timed(const std::wstring& name, int svgPercent, Phases& p) {
  double t = BenchNowMs();
  std::vector<unsigned char> bytes;
  // The read is capped at 64 MiB. A failed read adds no time and no image.
  if (ReadSkinFile(name, 64u << 20, bytes) != SkinReadStatus::kOk) return;
  p.read += BenchNowMs() - t;
  t = BenchNowMs();
  RgbaImage image;
  const bool ok = IsSvgName(name) ? RenderSvg(bytes.data(), bytes.size(), svgPercent / 100.0, image)
                                  : DecodeRaster(bytes.data(), bytes.size(), image);
  p.decode += BenchNowMs() - t;
  // The printed time is measured from t again, after the decode. The line is printed even when the
  // decode failed, with whatever size image holds.
  if (g_verbose) wprintf(L"    %-32ls %5d x %-5d decode %6.2f ms\n", name.c_str(), image.width, image.height, BenchNowMs() - t);
  if (!ok) return;
  t = BenchNowMs();
  BITMAPINFO bi = {};
  bi.bmiHeader = {sizeof bi.bmiHeader, image.width, -image.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap) PremultiplyToBgra(image, 0, static_cast<uint32_t*>(bits));
  // The bitmap is deleted at once, so only the cost of making and filling it is timed.
  DeleteObject(bitmap);
  p.bitmap += BenchNowMs() - t;
  ++p.images;
  p.pixels += static_cast<size_t>(image.width) * image.height;
}

Phases run_once(int percent, bool split) {
  Phases p;
  const double start = BenchNowMs();
  CMarkup layout, fonts;
  // If either file fails to load, the run returns all-zero phases.
  if (!layout.LoadFile(L"Layout/Layout.xml", kMarkupUtf8) || !fonts.LoadFile(L"font.xml", kMarkupUtf8)) {
    fwprintf(stderr, L"layout: %ls\n", layout.LastErrorMessage().c_str());
    return p;
  }
  std::set<std::wstring> descriptions;
  collect_descriptions(layout.Root(), descriptions);
  p.parse = BenchNowMs() - start;
  CImageCache cache;
  // The cache resolves each description at this scale, which sets the renderPercent used below.
  cache.SetScalePercent(percent);
  double t = BenchNowMs();
  // Keying by image name and render percent loads each image once per scale, however many
  // descriptions name it. For a duplicate key, emplace keeps the first info.
  std::map<std::pair<std::wstring, int>, ImageDrawInfo> images;
  for (const std::wstring& d : descriptions) {
    const ImageDrawInfo& info = cache.GetDrawInfo(d, L"");
    images.emplace(std::make_pair(info.imageName, info.renderPercent), info);
  }
  p.describe = BenchNowMs() - t;
  for (const auto& entry : images) {
    const ImageDrawInfo& info = entry.second;
    // The split path decodes outside the cache to time each step. The other path counts only the
    // images that GetImage returns.
    if (split) {
      load_timed(info.imageName, info.renderPercent, p);
    } else if (const ImageInfo* image = cache.GetImage(info)) {
      ++p.images;
      p.pixels += static_cast<size_t>(image->width) * image->height;
    }
  }
  p.total = BenchNowMs() - start;
  return p;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    fwprintf(stderr, L"usage: skinbench SKIN.zip [PERCENT [RUNS]]\n");
    return 2;
  }
  const int percent = argc > 2 ? _wtoi(argv[2]) : 150;
  const int runs = argc > 3 ? _wtoi(argv[3]) : 15;
  // -v is recognised only as the fourth argument, so PERCENT and RUNS must be given before it.
  const bool verbose = argc > 4 && wcscmp(argv[4], L"-v") == 0;
  std::vector<unsigned char> zip;
  if (!BenchReadFile(argv[1], zip)) return 2;
  SetSkinArchive(zip.data(), zip.size(), L"");
  // The archive counts as readable only if its layout file can be found in it.
  if (!ExistsInArchive(L"Layout/Layout.xml")) {
    fwprintf(stderr, L"%ls is no readable zip archive\n", argv[1]);
    return 2;
  }
  // This first run's results are discarded.
  run_once(percent, false);  // warm the code and the allocator
  std::vector<double> total, parse, describe;
  Phases last;
  const double cpuStart = BenchThreadCpuMs();
  for (int i = 0; i < runs; ++i) {
    last = run_once(percent, false);
    total.push_back(last.total);
    parse.push_back(last.parse);
    describe.push_back(last.describe);
  }
  // The processor time is a mean over the unsplit runs, because single runs are too coarse under
  // 10 ms ticks.
  const double cpuPerRun = (BenchThreadCpuMs() - cpuStart) / runs;
  std::vector<double> read, decode, bitmap;
  for (int i = 0; i < runs; ++i) {
    // Only the last split run prints the per-image decode times.
    g_verbose = verbose && i == runs - 1;
    const Phases p = run_once(percent, true);
    read.push_back(p.read);
    decode.push_back(p.decode);
    bitmap.push_back(p.bitmap);
  }
  wprintf(L"skin at %d %%: %zu images, %.1f Mpixels, median of %d runs\n", percent, last.images,
          static_cast<double>(last.pixels) / 1e6, runs);
  wprintf(L"  total            %7.2f ms   (goal 50 ms: ratio %.2f)\n", BenchMedian(total), BenchMedian(total) / 50.0);
  wprintf(L"  processor time   %7.2f ms   per run (a busy machine stretches wall time, not this; Wine counts\n"
          L"                                10 ms ticks: a mean)\n", cpuPerRun);
  wprintf(L"  markup parse     %7.2f ms   (layout + font table, inflate included)\n", BenchMedian(parse));
  wprintf(L"  descriptions     %7.2f ms\n", BenchMedian(describe));
  std::vector<double> touch;
  for (int i = 0; i < runs; ++i) touch.push_back(BenchFirstTouchMs(10.0));
  // The estimate assumes 4 bytes per decoded pixel. For example, 2.5 Mpixels is 10000000 bytes,
  // about 9.5 MiB. The median time for touching 10 MiB, divided by 10, gives the cost per MiB.
  const double freshMb = static_cast<double>(last.pixels) * 4 / 1048576.0;
  wprintf(L"  of which new memory %4.2f ms   (%.1f MiB of bitmaps written for the first time; this machine\n"
          L"                                takes %.2f ms per MiB for that)\n",
          freshMb * BenchMedian(touch) / 10.0, freshMb, BenchMedian(touch) / 10.0);
  wprintf(L"  apart, in steps (decoded to RGBA first, then a bitmap; the loader writes PNG rows straight\n"
          L"  into the bitmap, so these add up to more than the total):\n");
  wprintf(L"  images: inflate  %7.2f ms   (entries out of the archive)\n", BenchMedian(read));
  wprintf(L"  images: decode   %7.2f ms   (PNG inflate + unfilter, SVG rasterise)\n", BenchMedian(decode));
  wprintf(L"  images: bitmap   %7.2f ms   (DIB section + premultiply)\n", BenchMedian(bitmap));
  // The skin resources are released once, after every run is done.
  ShutdownResources();
  return 0;
}
