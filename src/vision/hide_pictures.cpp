#include "vision/hide_pictures.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "vision/color_blocks.h"
#include "vision/pix.h"

namespace dunlin {
namespace {

l_uint32 pageLevel(Pix& grey) {
  NumaPtr histogram(pixGetGrayHistogram(&grey, 1));
  l_float32 most = 0;
  l_int32 level = 255;
  if (histogram) numaGetMax(histogram.get(), &most, &level);
  return static_cast<l_uint32>(std::clamp(level, 0, 255));
}

}  // namespace

int hidePictures(const Bitmap& colour, double colourScale, Pix& grey, double greyScale,
                 double pad) {
  return hidePicturesIn(colour, colourScale, grey, greyScale, -1, pad);
}

int hidePicturesIn(const Bitmap& colour, double colourScale, Pix& grey, double greyScale, int known,
                   double pad) {
  if (pixGetDepth(&grey) != 8 || !(greyScale > 0)) return 0;
  const int W = pixGetWidth(&grey), H = pixGetHeight(&grey);
  const int wpl = pixGetWpl(&grey);
  l_uint32* data = pixGetData(&grey);
  int painted = 0;
  l_uint32 level = 0;
  for (const Rect& area : colourfulAreas(colour, colourScale)) {
    if (area.width < blockMinSide || area.height < blockMinSide) continue;
    if (painted++ == 0)
      level = known >= 0 ? static_cast<l_uint32>(std::min(known, 255)) : pageLevel(grey);
    const double s = greyScale;
    const int x0 = std::max(0, static_cast<int>(std::floor((area.minX() - pad) * s)));
    const int y0 = std::max(0, static_cast<int>(std::floor((area.minY() - pad) * s)));
    const int x1 = std::min(W, static_cast<int>(std::ceil((area.maxX() + pad) * s)));
    const int y1 = std::min(H, static_cast<int>(std::ceil((area.maxY() + pad) * s)));
    for (int y = y0; y < y1; ++y) {
      l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wpl;
      for (int x = x0; x < x1; ++x) SET_DATA_BYTE(line, x, level);
    }
  }
  return painted;
}

}  // namespace dunlin
