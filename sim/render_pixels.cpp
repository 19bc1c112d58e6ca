#include "render_pixels.h"

#include <bit>
#include <cstring>

namespace dunlin::sim {

void argbToRgba(std::span<std::uint8_t> pixels) {
  std::size_t n = pixels.size() / 4;
  std::uint8_t* p = pixels.data();
  // Word by word through memcpy: the compiler turns this into wide shuffles.
  for (std::size_t i = 0; i < n; ++i, p += 4) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    if constexpr (std::endian::native == std::endian::little) {
      // Memory holds B G R A; swap the first and third bytes.
      w = (w & 0xff00ff00U) | ((w >> 16) & 0xffU) | ((w & 0xffU) << 16);
    } else {
      // Memory holds A R G B; rotate alpha to the end.
      w = (w << 8) | (w >> 24);
    }
    std::memcpy(p, &w, 4);
  }
}

}  // namespace dunlin::sim
