#include "vision/levels.h"

#include <leptonica/allheaders.h>

#include <cstdlib>
#include <memory>

namespace dunlin {
namespace {

struct NumaFree {
  void operator()(Numa* n) const { numaDestroy(&n); }
};

// Tuning, measured on rendered chat text (see the vision benchmark): levels
// within `keep` of the page become white, `span` below the page is the full
// range. Grey timestamps (about 0x99..0xb2 on white) end near black.
int keepBelowPage() {
  const char* v = std::getenv("DUNLIN_LEVELS_KEEP");
  return v ? std::atoi(v) : 12;
}
int spanBelowPage() {
  const char* v = std::getenv("DUNLIN_LEVELS_SPAN");
  return v ? std::atoi(v) : 100;
}

}  // namespace

void stretchLevels(Pix& grey) {
  if (pixGetDepth(&grey) != 8) return;
  std::unique_ptr<Numa, NumaFree> hist(pixGetGrayHistogram(&grey, 1));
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
  if (page < 160) return;
  const int hi = page - keepBelowPage();
  const int lo = std::max(0, page - spanBelowPage());
  if (hi <= lo) return;
  pixGammaTRC(&grey, &grey, 1.0f, lo, hi);
}

}  // namespace dunlin
