// Owning Cairo handles, and the geometry Cairo can be handed safely.
#pragma once

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "seam/geometry.h"

namespace dunlin::sim {

struct CairoSurfaceDestroy {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDestroy {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDestroy>;
using CairoPtr = std::unique_ptr<cairo_t, CairoDestroy>;

// Cairo's fixed-point device coordinates stay exact well inside this range.
inline constexpr double kSafeDevice = 1 << 20;

inline bool finite(const Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
         std::isfinite(r.height);
}

// The part of `box` (points) that stays inside the safe range at `scale`;
// what is cut off lies far outside any image.
inline Rect safeBox(const Rect& box, double scale) {
  double safe = kSafeDevice / scale;
  return intersect(box, Rect{-safe, -safe, 2 * safe, 2 * safe});
}

inline void setSourceRgb(cairo_t* cr, std::uint32_t rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0,
                       (rgb & 0xff) / 255.0);
}

}  // namespace dunlin::sim
