// The stand-in for photo messages and product images: a deterministic,
// photo-like field of saturated colours whose hue changes fast enough that any
// 6 x 6-point patch holds many distinct colours, the way a real photo does.
#pragma once

#include <cstdint>

#include "desktop/geometry.h"

namespace dunlin::sim {

struct Rgb8 {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb8&) const = default;
};

// The colour at (u, v) points from the picture's top-left corner.
Rgb8 pictureColor(std::uint32_t seed, double u, double v);

// A writable view of Cairo's native ARGB32 pixels (premultiplied,
// native-endian 32-bit words), `stride` bytes per row.
struct ArgbPixels {
  unsigned char* data = nullptr;
  int width = 0, height = 0, stride = 0;
};

// Paints the picture into every pixel whose centre lies in `box` (points) at
// `scale` pixels per point. Opaque, so nothing beneath shows through.
void paintPicture(ArgbPixels pixels, const Rect& box, std::uint32_t seed, double scale);

}  // namespace dunlin::sim
