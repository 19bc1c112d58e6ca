// Rectangles in points: origin top left, y downwards.
#pragma once

#include <algorithm>
#include <cmath>

#include "base/truncate.h"

namespace dunlin {

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;

  // Negative sizes made positive, the origin moved to the smaller edge.
  Rect standardized() const {
    Rect r = *this;
    if (r.width < 0) {
      r.x += r.width;
      r.width = -r.width;
    }
    if (r.height < 0) {
      r.y += r.height;
      r.height = -r.height;
    }
    return r;
  }
  double minX() const { return standardized().x; }
  double minY() const { return standardized().y; }
  double maxX() const { return standardized().x + std::abs(width); }
  double maxY() const { return standardized().y + std::abs(height); }
  double midX() const { return standardized().x + std::abs(width) / 2; }
  double midY() const { return standardized().y + std::abs(height) / 2; }
  double w() const { return std::abs(width); }
  double h() const { return std::abs(height); }
  bool empty() const { return !(std::abs(width) > 0) || !(std::abs(height) > 0); }

  bool operator==(const Rect&) const = default;
};

// The smallest rectangle holding both (standardised).
inline Rect unite(const Rect& a, const Rect& b) {
  double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
  double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
  return {x0, y0, x1 - x0, y1 - y0};
}

// The common part of both, or an empty rectangle at the origin.
inline Rect intersect(const Rect& a, const Rect& b) {
  double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
  double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
  if (!(x1 > x0) || !(y1 > y0)) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace dunlin
