#include "vision/page_level.h"

#include <cstring>

namespace dunlin {

GreyHistogram greyHistogram(const Bitmap& image) {
  GreyHistogram h{};
  if (image.empty() || image.rgba.size() < static_cast<std::size_t>(image.width) * image.height * 4)
    return h;
  // Counted by runs of one pixel value: on a page, neighbouring pixels are
  // mostly the same, and one count a pixel would make each increment wait
  // for the one before.
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* px = image.row(y);
    std::uint32_t run;
    std::memcpy(&run, px, 4);
    std::uint32_t length = 1;
    int level = luminance(px);
    for (int x = 1; x < image.width; ++x) {
      px += 4;
      std::uint32_t here;
      std::memcpy(&here, px, 4);
      if (here == run) {
        ++length;
        continue;
      }
      h[level] += length;
      run = here;
      length = 1;
      level = luminance(px);
    }
    h[level] += length;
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
