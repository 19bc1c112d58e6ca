// Cairo keeps ARGB32 pixels as native-endian 32-bit words (0xAARRGGBB,
// premultiplied); a Bitmap wants the bytes red, green, blue, alpha. Both are
// premultiplied, so only the byte order changes.
#pragma once

#include <cstdint>
#include <span>

namespace dunlin::sim {

// Rewrites whole 4-byte pixels in place; a trailing partial pixel is left as is.
void argbToRgba(std::span<std::uint8_t> pixels);

}  // namespace dunlin::sim
