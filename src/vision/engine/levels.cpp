#include "vision/engine/levels.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <memory>

#include "vision/pix.h"

namespace dunlin {
namespace {

// Measured on drawn chat text at one and two pixels per point (the vision
// recognition benchmark): levels within `keep` of the page become white and
// `span` below the page spans the full range, so that grey timestamps
// (0x99..0xb2 on a near-white page) end up near black. A wider span lost
// timestamps again; a narrower one thickened strokes into each other.
constexpr int keep = 12;
constexpr int span = 70;
// Darker pages are not chat pages: left as they are.
constexpr int lightestDarkPage = 160;

}  // namespace

void stretchLevels(Pix& grey) {
  if (pixGetDepth(&grey) != 8) return;
  NumaPtr hist(pixGetGrayHistogram(&grey, 1));
  if (!hist) return;
  int page = 0;
  float most = -1;
  for (int v = 0; v < 256; ++v) {
    float n = 0;
    numaGetFValue(hist.get(), v, &n);
    if (n > most) {
      most = n;
      page = v;
    }
  }
  stretchLevels(grey, page);
}

void stretchLevels(Pix& grey, int page) {
  if (pixGetDepth(&grey) != 8 || page < lightestDarkPage) return;
  const int hi = page - keep;
  const int lo = std::max(0, page - span);
  if (hi <= lo) return;
  pixGammaTRC(&grey, &grey, 1.0f, lo, hi);
}

}  // namespace dunlin
