// velpackcodecs.cpp - the packer's one unit compiling the third-party picture code it uses:
// nanosvg's parser and rasteriser and stb_image_write, built as they come (without our warnings,
// wrapping on signed overflow as in the toolkit's svgcodec.cpp).
#define SDLCALL
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
// Every header the libraries include, before qsort is renamed below.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// nanosvg sorts its edges with qsort, and C libraries order equal keys differently: a stable sort
// makes the packer rasterise alike on every system.
static void vel_stable_sort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*)) {
  if (count < 2) return;
  unsigned char* data = static_cast<unsigned char*>(base);
  unsigned char* spare = static_cast<unsigned char*>(std::malloc(count * size));
  if (!spare) {  // no room for the merge: insertion sort in place, stable too
    unsigned char* item = static_cast<unsigned char*>(std::malloc(size));
    for (size_t i = 1; item && i < count; ++i) {
      std::memcpy(item, data + i * size, size);
      size_t j = i;
      for (; j > 0 && compare(data + (j - 1) * size, item) > 0; --j) std::memcpy(data + j * size, data + (j - 1) * size, size);
      std::memcpy(data + j * size, item, size);
    }
    std::free(item);
    return;
  }
  unsigned char* from = data;
  unsigned char* to = spare;
  for (size_t width = 1; width < count; width *= 2) {
    for (size_t left = 0; left < count; left += 2 * width) {
      const size_t mid = left + width < count ? left + width : count;
      const size_t right = left + 2 * width < count ? left + 2 * width : count;
      size_t a = left, b = mid, out = left;
      while (a < mid && b < right) {
        const size_t take = compare(from + b * size, from + a * size) < 0 ? b++ : a++;
        std::memcpy(to + out++ * size, from + take * size, size);
      }
      if (a < mid) std::memcpy(to + out * size, from + a * size, (mid - a) * size), out += mid - a;
      if (b < right) std::memcpy(to + out * size, from + b * size, (right - b) * size);
    }
    unsigned char* swap = from;
    from = to;
    to = swap;
  }
  if (from != data) std::memcpy(data, from, count * size);
  std::free(spare);
}
#define qsort vel_stable_sort

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#define NANOSVG_IMPLEMENTATION
#include <nanosvg/nanosvg.h>
#define NANOSVGRAST_IMPLEMENTATION
#include <nanosvg/nanosvgrast.h>
