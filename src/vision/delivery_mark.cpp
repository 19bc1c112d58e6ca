/*
 * Looks for a small separate mark at the left end of a seller's band and classes it by colour. The
 * two public functions differ only in how they choose the band; markOf then isolates the leftmost
 * piece of ink, checks its shape and counts its red and grey pixels. With no band or no fitting
 * piece the answer is none.
 */
#include "vision/delivery_mark.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "vision/message_bands.h"

namespace dunlin {
namespace {

bool red(const Colour& c) { return c[0] >= 0xb0 && c[0] - c[1] >= 0x60 && c[0] - c[2] >= 0x60; }

bool grey(const Colour& c) {
  const auto [lo, hi] = std::minmax({c[0], c[1], c[2]});
  return hi - lo <= 0x18 && hi <= 0xd8;
}

std::optional<InkBand> newestSeller(const Bitmap& b) {
  const std::vector<InkBand> bands = inkBands(b);
  for (auto it = bands.rbegin(); it != bands.rend(); ++it)
    if (sideOf(*it, b.width) == BandSide::seller) return *it;
  return std::nullopt;
}

DeliveryMark markOf(const Bitmap& region, const std::optional<InkBand>& band) {
  if (!band) return DeliveryMark::none;
  const RegionInk ink(region);
  auto column = [&](int x) {
    for (int y = band->top; y <= band->bottom; ++y)
      if (ink.at(x, y)) return true;
    return false;
  };
  // The leftmost run of columns with ink, and background right of it.
  int right = band->left;
  while (right < band->right && column(right + 1)) ++right;
  if (right >= band->right) return DeliveryMark::none;  // the band's ink is one piece
  // Top and bottom start swapped, so the first inked pixel sets both and the box shrinks to the
  // mark's own rows.
  InkBand mark{band->bottom, band->top, band->left, right};
  int inked = 0, reds = 0, greys = 0;
  for (int y = band->top; y <= band->bottom; ++y)
    for (int x = mark.left; x <= mark.right; ++x) {
      const Colour c = colourAt(region, x, y);
      if (!ink.colour(c)) continue;
      mark.top = std::min(mark.top, y);
      mark.bottom = std::max(mark.bottom, y);
      ++inked;
      reds += red(c);
      greys += grey(c);
    }
  const int w = mark.right - mark.left + 1, h = mark.height();
  // Integer forms of the ratios: a mark 10 wide and 12 high passes as round (2 * 5 <= 10), 13 high
  // does not. At 10 by 12 it needs a band at least 20 rows high and at least 72 inked pixels.
  const bool shaped = w >= 3 && h >= 3 && std::abs(w - h) * 5 <= std::max(w, 5) &&
                      h * 5 <= band->height() * 3 && inked * 5 >= w * h * 3;
  if (!shaped) return DeliveryMark::none;
  if (reds * 2 > inked) return DeliveryMark::failed;
  if (greys * 2 > inked) return DeliveryMark::pending;
  return DeliveryMark::none;
}

}  // namespace

DeliveryMark newestSellerMark(const Bitmap& region) { return markOf(region, newestSeller(region)); }

DeliveryMark sellerMarkAt(const Bitmap& region, int top, int bottom) {
  std::optional<InkBand> best;
  int bestOverlap = 0;
  for (const InkBand& b : inkBands(region)) {
    if (sideOf(b, region.width) != BandSide::seller) continue;
    // Both ends are inclusive: rows 10 to 20 against 18 to 30 share 3. Bands apart give zero or
    // less and are never chosen; on a tie the earlier band stays.
    const int overlap = std::min(b.bottom, bottom) - std::max(b.top, top) + 1;
    if (overlap > bestOverlap) {
      best = b;
      bestOverlap = overlap;
    }
  }
  return markOf(region, best);
}

}  // namespace dunlin
