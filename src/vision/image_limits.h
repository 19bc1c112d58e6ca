// How large a decoded image may be: a picture beyond these is refused before
// any pixel memory is taken, whatever its file claims.
#pragma once

#include <cstdint>

namespace dunlin {

inline constexpr int maxImageSide = 32768;
// 40 million pixels: 160 MB of RGBA, more than any window screenshot needs.
inline constexpr std::int64_t maxImagePixels = 40'000'000;
// Larger files are not read at all.
inline constexpr std::int64_t maxImageFileBytes = 256LL << 20;

inline bool imageSizeAllowed(std::int64_t width, std::int64_t height) {
  return width >= 1 && height >= 1 && width <= maxImageSide && height <= maxImageSide &&
         width * height <= maxImagePixels;
}

}  // namespace dunlin
