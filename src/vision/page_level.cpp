#include "vision/page_level.h"

namespace dunlin {

GreyHistogram greyHistogram(const Bitmap& image) {
  GreyHistogram h{};
  if (image.empty() || image.rgba.size() < static_cast<std::size_t>(image.width) * image.height * 4)
    return h;
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* px = image.row(y);
    for (int x = 0; x < image.width; ++x, px += 4) ++h[luminance(px)];
  }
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
