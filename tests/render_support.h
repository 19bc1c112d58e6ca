// Reading rendered bitmaps back in tests: pixels, ink and colourful cells.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>

#include "seam/bitmap.h"
#include "seam/geometry.h"

namespace dunlin::probe {

struct Px {
  int r, g, b, a;
};

inline Px pixelAt(const Bitmap& image, int x, int y) {
  const std::uint8_t* p = image.row(y) + static_cast<std::size_t>(x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// The pixel under a point (window points at `scale`).
inline Px pixelAtPoint(const Bitmap& image, double scale, double x, double y) {
  return pixelAt(image, static_cast<int>(x * scale), static_cast<int>(y * scale));
}

inline bool differs(Px p, std::uint32_t rgb, int tolerance = 0) {
  return std::abs(p.r - int(rgb >> 16 & 0xff)) > tolerance ||
         std::abs(p.g - int(rgb >> 8 & 0xff)) > tolerance ||
         std::abs(p.b - int(rgb & 0xff)) > tolerance;
}

// The colourfulness rule of the block detector: a cell of about 6 points,
// sampled on a sparse grid, counts when it shows 6 or more distinct non-grey
// 4-bit colour codes.
struct CellGrid {
  int cell = 0, step = 0, cols = 0, rows = 0;
  double scale = 1;

  explicit CellGrid(const Bitmap& image, double s) : scale(s) {
    long k = std::lround(6 * s);
    cell = k >= 5 ? static_cast<int>(k) : 4;
    step = k >= 6 ? cell / 6 : 1;
    cols = image.width / cell;
    rows = image.height / cell;
  }
  double cellPoints() const { return cell / scale; }
  Rect box(int col, int row) const {
    return {col * cellPoints(), row * cellPoints(), cellPoints(), cellPoints()};
  }
};

inline int colourCodes(const Bitmap& image, const CellGrid& grid, int col, int row) {
  std::set<int> codes;
  for (int y = row * grid.cell; y < (row + 1) * grid.cell; y += grid.step) {
    for (int x = col * grid.cell; x < (col + 1) * grid.cell; x += grid.step) {
      Px p = pixelAt(image, x, y);
      int r = p.r >> 4, g = p.g >> 4, b = p.b >> 4;
      bool grey = std::abs(r - g) <= 1 && std::abs(g - b) <= 1 && std::abs(r - b) <= 1;
      if (!grey) codes.insert(r << 8 | g << 4 | b);
    }
  }
  return static_cast<int>(codes.size());
}

inline bool colourful(const Bitmap& image, const CellGrid& grid, int col, int row) {
  return colourCodes(image, grid, col, row) >= 6;
}

inline bool contains(const Rect& outer, const Rect& inner, double slack = 1e-9) {
  return inner.minX() >= outer.minX() - slack && inner.minY() >= outer.minY() - slack &&
         inner.maxX() <= outer.maxX() + slack && inner.maxY() <= outer.maxY() + slack;
}

}  // namespace dunlin::probe
