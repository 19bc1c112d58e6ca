// JPEG files to bitmaps, with libjpeg-turbo.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "seam/bitmap.h"

namespace dunlin {

// The image of a JPEG file (grey, YCbCr or RGB), opaque; nullopt for a corrupt
// or truncated file, another colour model, or one beyond the image limits.
std::optional<Bitmap> decodeJpeg(std::span<const std::uint8_t> bytes);

}  // namespace dunlin
