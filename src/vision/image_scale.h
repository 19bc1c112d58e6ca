// Resampling bitmaps with Leptonica's smooth filters.
#pragma once

#include <optional>

#include "seam/bitmap.h"
#include "vision/pix.h"

namespace dunlin {

// The image resampled to exactly width x height pixels: area mapping where it
// shrinks, linear interpolation (no sharpening) where it grows, alpha carried
// alongside the premultiplied colour. nullopt for an empty image or size, or
// when the library cannot allocate the result.
std::optional<Bitmap> scaleBitmap(const Bitmap& image, int width, int height);

// The same resampling of a 32-bit colour or 8-bit grey Leptonica image (no
// alpha handling); null when the library cannot make it.
PixPtr resamplePix(Pix* src, int width, int height);

}  // namespace dunlin
