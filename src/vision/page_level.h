// The page's grey level: the most common luminance of an image, measured once
// at source size and shared by whatever needs to know the page (the cut into
// bands, the levels stretch, the picture hiding).
#pragma once

#include <array>
#include <cstdint>

#include "seam/bitmap.h"

namespace dunlin {

// Leptonica's luminance of one pixel (0.3 red, 0.5 green, 0.2 blue, rounded),
// so that a level measured here is the level the engine's grey image shows.
inline int luminance(const std::uint8_t* px) {
  return (300 * px[0] + 500 * px[1] + 200 * px[2] + 500) / 1000;
}

using GreyHistogram = std::array<std::uint32_t, 256>;

GreyHistogram greyHistogram(const Bitmap& image);

// The most common level (the lightest of equals); 255 for an empty histogram.
int pageLevel(const GreyHistogram& histogram);
inline int pageLevel(const Bitmap& image) { return pageLevel(greyHistogram(image)); }

}  // namespace dunlin
