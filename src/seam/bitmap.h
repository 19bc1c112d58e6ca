// A picture in memory: 8-bit red, green, blue, alpha per pixel, colour
// premultiplied by alpha, rows of width * 4 bytes, top row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dunlin {

struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  Bitmap() = default;
  Bitmap(int w, int h) : width(w), height(h), rgba(static_cast<std::size_t>(w) * h * 4, 0) {}
  bool empty() const { return width < 1 || height < 1; }
  std::uint8_t* row(int y) { return rgba.data() + static_cast<std::size_t>(y) * width * 4; }
  const std::uint8_t* row(int y) const {
    return rgba.data() + static_cast<std::size_t>(y) * width * 4;
  }
};

}  // namespace dunlin
