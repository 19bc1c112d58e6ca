// Cutting a rectangle of pixels out of a bitmap.
#pragma once

#include <optional>

#include "seam/bitmap.h"
#include "seam/geometry.h"

namespace dunlin {

// The pixels of `rect` (pixel units, fractional edges allowed) clipped to the
// image. Fractional edges round outwards: the cut is the smallest whole-pixel
// rectangle holding the clipped rectangle, so a pixel touched at all is kept.
// nullopt when nothing of the rectangle lies on the image.
std::optional<Bitmap> cutBitmap(const Bitmap& image, const Rect& rect);

}  // namespace dunlin
