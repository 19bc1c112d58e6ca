#include "vision/new_bubble.h"

#include <cstddef>
#include <vector>

#include "vision/message_bands.h"

namespace dunlin {
namespace {

// Whether `after` is `before` moved up with messages added below its band
// `j`, that band being the newest of `before`. A band cut by the top edge
// in either picture is taken as the same message: only what lies below the
// last shared band counts as added.
bool addedBelow(const Bitmap& before, const std::vector<InkBand>& was, const Bitmap& after,
                const std::vector<InkBand>& now, std::size_t j) {
  const std::size_t n = was.size();
  if (j >= n) return false;  // more above it than before had
  if (!sameBand(before, was[n - 1], after, now[j])) return false;
  const int shift = now[j].top - was[n - 1].top;
  for (std::size_t back = 1; back < n; ++back) {
    const InkBand& old = was[n - 1 - back];
    if (back > j) {
      if (old.bottom + shift >= 0) return false;  // should still show
      continue;
    }
    const InkBand& seen = now[j - back];
    if (old.top == 0 || seen.top == 0) continue;
    if (!sameBand(before, old, after, seen) || seen.top - old.top != shift) return false;
  }
  return true;
}

}  // namespace

NewBubble newBubble(const Bitmap& before, const Bitmap& after) {
  if (before.width == after.width && before.height == after.height && before.rgba == after.rgba)
    return NewBubble::none;
  // Another size: the window changed, nothing can be said.
  if (before.width != after.width || before.height != after.height) return NewBubble::seller;
  const std::vector<InkBand> was = inkBands(before), now = inkBands(after);
  std::vector<std::size_t> firstAdded;
  if (!was.empty())
    for (std::size_t j = 0; j < now.size(); ++j)
      if (addedBelow(before, was, after, now, j)) firstAdded.push_back(j + 1);
  if (firstAdded.empty()) firstAdded.push_back(0);
  for (std::size_t from : firstAdded) {
    bool buyer = false;
    for (std::size_t k = from; k < now.size(); ++k) {
      const BandSide side = sideOf(now[k], after.width);
      if (side == BandSide::seller) return NewBubble::seller;
      buyer = buyer || side == BandSide::buyer;
    }
    if (!buyer) return NewBubble::seller;
  }
  return NewBubble::buyer;
}

}  // namespace dunlin
