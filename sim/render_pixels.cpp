#include "render_pixels.h"

#include <bit>
#include <cstring>

namespace dunlin::sim {

namespace {

std::uint32_t reorder(std::uint32_t w) {
  if constexpr (std::endian::native == std::endian::little) {
    // Memory holds B G R A; swap the first and third bytes.
    return (w & 0xff00ff00U) | ((w >> 16) & 0xffU) | ((w & 0xffU) << 16);
  } else {
    // Memory holds A R G B; rotate alpha to the end.
    return (w << 8) | (w >> 24);
  }
}

}  // namespace

void argbToRgba(std::span<std::uint8_t> pixels) {
  constexpr std::size_t kBlock = 16;
  std::size_t n = pixels.size() / 4;
  std::uint8_t* p = pixels.data();
  std::size_t i = 0;
  // Fixed-size blocks through memcpy: the compiler turns each into a few
  // wide shuffles even where it would not vectorise an open-ended loop.
  for (; i + kBlock <= n; i += kBlock) {
    std::uint32_t w[kBlock];
    std::memcpy(w, p + i * 4, sizeof w);
    for (std::size_t k = 0; k < kBlock; ++k) w[k] = reorder(w[k]);
    std::memcpy(p + i * 4, w, sizeof w);
  }
  for (; i < n; ++i) {
    std::uint32_t w;
    std::memcpy(&w, p + i * 4, 4);
    w = reorder(w);
    std::memcpy(p + i * 4, &w, 4);
  }
}

}  // namespace dunlin::sim
