// JPEG encoding with libjpeg-turbo.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "seam/bitmap.h"

namespace dunlin {

// One baseline JPEG file of the image, RGB at `quality` (1..100, IJG scale,
// 4:2:0 chroma). Alpha is dropped: the premultiplied colour is what stays, so
// a translucent pixel comes out as if composited over black. nullopt when the
// image is empty or the encoder refuses it.
std::optional<std::vector<std::uint8_t>> encodeJpeg(const Bitmap& image, int quality);

}  // namespace dunlin
