// PNG files to bitmaps, with libpng.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "seam/bitmap.h"

namespace dunlin {

// The image of a PNG file, as 8-bit sRGB with premultiplied alpha; nullopt
// for a corrupt or truncated file or one beyond the image limits.
std::optional<Bitmap> decodePng(std::span<const std::uint8_t> bytes);

}  // namespace dunlin
