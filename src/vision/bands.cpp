#include "vision/bands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vision/page_level.h"

namespace dunlin {
namespace {

int pixels(double points, double scale) {
  return std::max(0, static_cast<int>(std::lround(points * scale)));
}

}  // namespace

bool blankRow(const Bitmap& image, int y, const BandCut& cut) {
  const std::uint8_t* px = image.row(y);
  std::uint32_t last;
  std::memcpy(&last, px, 4);
  int prev = luminance(px), edges = 0;
  for (int x = 1; x < image.width; ++x) {
    px += 4;
    // Most of a page's pixels repeat the one before: no level to work out.
    std::uint32_t here;
    std::memcpy(&here, px, 4);
    if (here == last) continue;
    last = here;
    const int v = luminance(px);
    if (std::abs(v - prev) > cut.step && ++edges > cut.edges) return false;
    prev = v;
  }
  return true;
}

std::vector<Band> cutBands(const Bitmap& image, double scale, const BandCut& cut) {
  std::vector<Band> bands;
  if (image.empty() || !(scale > 0) ||
      image.rgba.size() < static_cast<std::size_t>(image.width) * image.height * 4)
    return bands;
  const int H = image.height;
  const int merge = std::max(1, pixels(cut.mergeGap, scale));
  const int margin = pixels(cut.margin, scale);
  const int edge = std::max(1, pixels(cut.edge, scale));

  // Runs of ink, joined across blank runs shorter than `merge`.
  std::vector<std::pair<int, int>> ink;
  for (int y = 0; y < H;) {
    if (blankRow(image, y, cut)) {
      ++y;
      continue;
    }
    int end = y + 1;
    while (end < H && !blankRow(image, end, cut)) ++end;
    if (!ink.empty() && y - ink.back().second < merge)
      ink.back().second = end;
    else
      ink.push_back({y, end});
    y = end;
  }
  for (std::size_t i = 0; i < ink.size(); ++i) {
    const auto [top, bottom] = ink[i];
    const int above = i == 0 ? top : top - ink[i - 1].second;
    const int below = i + 1 == ink.size() ? H - bottom : ink[i + 1].first - bottom;
    Band b;
    b.inkTop = top;
    b.inkBottom = bottom;
    // Half of a shared gap each, so that no band shows its neighbour's ink.
    b.top = top - std::min(margin, i == 0 ? above : above / 2);
    b.bottom = bottom + std::min(margin, i + 1 == ink.size() ? below : below / 2);
    b.cutByEdge = top < edge || bottom > H - edge;
    bands.push_back(b);
  }
  return bands;
}

}  // namespace dunlin
