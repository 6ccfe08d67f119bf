// shadowmask.cpp - drop-shadow pixels from an exact distance transform of the window's shape.
#include "shadowmask.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace VelUI {

namespace {

// "Far away" for the distance transform: far beyond any bitmap, exact in a double.
constexpr double kFar = 1e12;

// Squared distance to the nearest zero of f along one line (lower envelope of parabolas).
void distance_1d(const std::vector<double>& f, std::vector<double>& out, std::vector<int>& v, std::vector<double>& z) {
  const int n = static_cast<int>(f.size());
  int k = 0;
  v[0] = 0;
  z[0] = -kFar;
  z[1] = kFar;
  // The intersection of the parabolas rooted at q and p; never below -kFar / 2, so k stays >= 0.
  auto meet = [&](int q, int p) { return ((f[q] + double(q) * q) - (f[p] + double(p) * p)) / (2.0 * (q - p)); };
  for (int q = 1; q < n; ++q) {
    double s = meet(q, v[k]);
    while (s <= z[k]) s = meet(q, v[--k]);
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = kFar;
  }
  k = 0;
  for (int q = 0; q < n; ++q) {
    while (z[k + 1] < q) ++k;
    const double d = q - v[k];
    out[q] = d * d + f[v[k]];
  }
}

// Squared Euclidean distance of every cell to the nearest inside cell.
std::vector<double> squared_distances(const std::vector<uint8_t>& inside, int width, int height) {
  std::vector<double> grid(inside.size());
  for (size_t i = 0; i < inside.size(); ++i) grid[i] = inside[i] ? 0.0 : kFar;
  const int longest = std::max(width, height);
  std::vector<double> f(longest), out(longest), z(longest + 1);
  std::vector<int> v(longest);
  f.resize(height), out.resize(height);
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) f[y] = grid[static_cast<size_t>(y) * width + x];
    distance_1d(f, out, v, z);
    for (int y = 0; y < height; ++y) grid[static_cast<size_t>(y) * width + x] = out[y];
  }
  f.resize(width), out.resize(width);
  for (int y = 0; y < height; ++y) {
    std::copy_n(grid.begin() + static_cast<ptrdiff_t>(y) * width, width, f.begin());
    distance_1d(f, out, v, z);
    std::copy_n(out.begin(), width, grid.begin() + static_cast<ptrdiff_t>(y) * width);
  }
  return grid;
}

// The shape copied into a canvas at (left, top); cells outside the canvas are dropped.
std::vector<uint8_t> place(const ShadowShape& shape, int width, int height, int left, int top) {
  std::vector<uint8_t> canvas(static_cast<size_t>(width) * height, 0);
  for (int y = 0; y < shape.height; ++y) {
    const int cy = y + top;
    if (cy < 0 || cy >= height) continue;
    for (int x = 0; x < shape.width; ++x) {
      const int cx = x + left;
      if (cx >= 0 && cx < width && shape.inside[static_cast<size_t>(y) * shape.width + x])
        canvas[static_cast<size_t>(cy) * width + cx] = 1;
    }
  }
  return canvas;
}

uint32_t premultiplied(uint32_t rgb, int alpha) {
  const uint32_t r = ((rgb >> 16) & 0xFF) * alpha / 255, g = ((rgb >> 8) & 0xFF) * alpha / 255,
                 b = (rgb & 0xFF) * alpha / 255;
  return static_cast<uint32_t>(alpha) << 24 | r << 16 | g << 8 | b;
}

}  // namespace

int ShadowRadius(const ShadowSettings& settings) { return std::max({settings.size, settings.sharpness, 0}); }

int ShadowAlphaAt(double distance, const ShadowSettings& settings) {
  const int darkness = std::clamp(settings.darkness, 0, 255);
  const int sharpness = std::max(settings.sharpness, 0);
  if (distance > ShadowRadius(settings)) return 0;
  const int solid = std::max(settings.size - sharpness, 0);
  if (distance < solid) return darkness;
  const double alpha = (1.0 - (distance - solid) / (sharpness + 1)) * darkness;
  return std::clamp(static_cast<int>(std::lround(alpha)), 0, 255);
}

std::vector<uint32_t> RenderShadow(const ShadowShape& shape, const ShadowSettings& settings) {
  const int radius = ShadowRadius(settings);
  const int width = shape.width + 2 * radius, height = shape.height + 2 * radius;
  if (shape.width <= 0 || shape.height <= 0 || shape.inside.size() != static_cast<size_t>(shape.width) * shape.height)
    return {};
  const std::vector<double> distances = squared_distances(place(shape, width, height, radius, radius), width, height);
  const std::vector<uint8_t> window = place(shape, width, height, radius - settings.offsetX, radius - settings.offsetY);
  std::vector<uint32_t> pixels(distances.size(), 0);
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (window[i]) continue;
    const int alpha = ShadowAlphaAt(std::sqrt(distances[i]), settings);
    if (alpha > 0) pixels[i] = premultiplied(settings.color, alpha);
  }
  return pixels;
}

}  // namespace VelUI
