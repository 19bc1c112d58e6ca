#include "vision/page_level.h"

namespace dunlin {

GreyHistogram greyHistogram(const Bitmap& image) {
  GreyHistogram h{};
  if (image.empty() || image.rgba.size() < static_cast<std::size_t>(image.width) * image.height * 4)
    return h;
  // Four counts taken in turn and summed at the end: on a page, neighbouring
  // pixels mostly share a level, and one count would make each increment
  // wait for the one before.
  std::array<GreyHistogram, 4> part{};
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* px = image.row(y);
    int x = 0;
    for (; x + 4 <= image.width; x += 4, px += 16) {
      ++part[0][luminance(px)];
      ++part[1][luminance(px + 4)];
      ++part[2][luminance(px + 8)];
      ++part[3][luminance(px + 12)];
    }
    for (; x < image.width; ++x, px += 4) ++part[0][luminance(px)];
  }
  for (int v = 0; v < 256; ++v) h[v] = part[0][v] + part[1][v] + part[2][v] + part[3][v];
  return h;
}

int pageLevel(const GreyHistogram& histogram) {
  int level = 255;
  std::uint32_t most = 0;
  for (int v = 255; v >= 0; --v)
    if (histogram[v] > most) {
      most = histogram[v];
      level = v;
    }
  return level;
}

}  // namespace dunlin
