// The stand-in for photo messages and product images: a deterministic,
// photo-like field of saturated colours whose hue changes fast enough that any
// 6 x 6-point patch holds many distinct colours, the way a real photo does.
#pragma once

#include <cairo.h>

#include <cstdint>

#include "seam/geometry.h"

namespace dunlin::sim {

struct Rgb8 {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb8&) const = default;
};

// The colour at (u, v) points from the picture's top-left corner.
Rgb8 pictureColor(std::uint32_t seed, double u, double v);

// Paints the picture over `box` (window points) on `cr`, whose user space is
// window points at `scale` pixels per point; only the part inside `visible`
// is computed. Opaque, so nothing beneath shows through.
void paintPicture(cairo_t* cr, const Rect& box, std::uint32_t seed, double scale,
                  const Rect& visible);

}  // namespace dunlin::sim
