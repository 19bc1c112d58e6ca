/*
 * Splits a picture into bands of inked rows, tells which side a band lies on and compares bands
 * between pictures. The background comes from the corners first, then each row is scanned for its
 * outermost ink, and consecutive inked rows merge into one band. Bands hold only coordinates, so
 * comparing them needs their bitmaps too.
 */
#include "vision/message_bands.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace dunlin {
namespace {

// Channel differences up to this count as the background; the fills of both
// sides' bubbles lie beyond it, so a bubble is ink from edge to edge.
constexpr int inkTolerance = 8;

Colour background(const Bitmap& b) {
  const std::array<Colour, 4> corners = {colourAt(b, 0, 0), colourAt(b, b.width - 1, 0),
                                         colourAt(b, 0, b.height - 1),
                                         colourAt(b, b.width - 1, b.height - 1)};
  Colour best = corners[0];
  // Only a higher count replaces the choice, so on a tie the earlier corner wins, top-left first.
  long most = 0;
  for (const Colour& c : corners) {
    const long n = std::count(corners.begin(), corners.end(), c);
    if (n > most) {
      most = n;
      best = c;
    }
  }
  return best;
}

// The leftmost and rightmost ink of one row, or {-1, -1}.
std::pair<int, int> inkSpan(const Bitmap& b, const RegionInk& ink, int y) {
  int first = -1, last = -1;
  for (int x = 0; x < b.width; ++x)
    if (ink.at(x, y)) {
      if (first < 0) first = x;
      last = x;
    }
  return {first, last};
}

}  // namespace

Colour colourAt(const Bitmap& b, int x, int y) {
  const std::uint8_t* p = b.row(y) + static_cast<std::size_t>(x) * 4;
  return {p[0], p[1], p[2]};
}

// Keeps a reference, so the bitmap must outlive this object; it needs at least one pixel for the
// corners.
RegionInk::RegionInk(const Bitmap& b) : b_(b), bg_(background(b)) {}

bool RegionInk::at(int x, int y) const { return colour(colourAt(b_, x, y)); }

bool RegionInk::colour(const Colour& c) const {
  for (int i = 0; i < 3; ++i)
    if (std::abs(int(c[i]) - int(bg_[i])) > inkTolerance) return true;
  return false;
}

std::vector<InkBand> inkBands(const Bitmap& b) {
  std::vector<InkBand> bands;
  // Checked before RegionInk, which reads the corner pixels at once.
  if (b.empty() || b.rgba.size() != std::size_t(b.width) * b.height * 4) return bands;
  const RegionInk ink(b);
  bool open = false;
  for (int y = 0; y < b.height; ++y) {
    const auto [first, last] = inkSpan(b, ink, y);
    // Ink within one column of both edges marks a rule, whatever lies between; it also ends the
    // open band.
    const bool rule = first >= 0 && first <= 1 && last >= b.width - 2;
    if (first < 0 || rule) {
      open = false;
      continue;
    }
    if (!open) bands.push_back({y, y, first, last});
    open = true;
    InkBand& band = bands.back();
    band.bottom = y;
    band.left = std::min(band.left, first);
    band.right = std::max(band.right, last);
  }
  return bands;
}

BandSide sideOf(const InkBand& band, int width) {
  // Doubling keeps this in integers: width 300 with ink from 20 to 119 gives -160, and 1600 > 300,
  // so buyer.
  const int offCentre = band.left + band.right + 1 - width;  // twice the middle's offset
  if (std::abs(offCentre) * 10 <= width) return BandSide::centre;
  return offCentre < 0 ? BandSide::buyer : BandSide::seller;
}

bool sameBand(const Bitmap& a, const InkBand& x, const Bitmap& b, const InkBand& y) {
  // Tops may differ, so a message that scrolled up still matches, but one shifted sideways does
  // not.
  if (a.width != b.width || x.height() != y.height() || x.left != y.left || x.right != y.right)
    return false;
  const std::size_t from = static_cast<std::size_t>(x.left) * 4;
  const std::size_t bytes = static_cast<std::size_t>(x.right - x.left + 1) * 4;
  for (int i = 0; i < x.height(); ++i)
    if (std::memcmp(a.row(x.top + i) + from, b.row(y.top + i) + from, bytes) != 0) return false;
  return true;
}

}  // namespace dunlin
