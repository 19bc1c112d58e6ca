// Whether a PNG file holds its image and nothing beyond it. The decoder
// inflates whatever compressed data follows the last row and reads every
// chunk to the end, so a small picture with a large tail costs time in
// proportion to the file; checked first, it costs in proportion to the image.
#pragma once

#include <cstdint>
#include <span>

namespace dunlin {

// False when the image data inflates to more than the rows the header
// declares, or image data follows the end of its compressed stream. True for
// anything else, a corrupt file included: telling that is the decoder's work.
bool pngHoldsOnlyItsImage(std::span<const std::uint8_t> bytes);

}  // namespace dunlin
