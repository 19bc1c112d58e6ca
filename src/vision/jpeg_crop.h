// Crops as self-contained JPEG data URLs, bounded in size.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "seam/bitmap.h"

namespace dunlin {

// The quality crops are encoded at: 0.85 of the encoder's range, which on the
// IJG 1..100 scale of libjpeg is 85.
inline constexpr int jpegCropQuality = 85;

// The size a width x height image is reduced to so that neither side exceeds
// maxSide: unchanged when it already fits, else each side times
// maxSide / max(width, height) in double precision, truncated, at least 1
// (so 10000 x 3 becomes 767 x 1).
std::pair<int, int> jpegCropSize(int width, int height, int maxSide);

// "data:image/jpeg;base64," and the base64 of one JPEG of the image reduced
// to jpegCropSize with a smooth filter; nullopt when any step fails.
std::optional<std::string> jpegDataURL(const Bitmap& image, int maxSide);

}  // namespace dunlin
