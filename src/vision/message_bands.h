// The messages of a picture of the message region as bands of rows with ink,
// top to bottom: what "send" compares before and after a Return, and where it
// looks for the delivery mark of its reply.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "seam/bitmap.h"

namespace dunlin {

using Colour = std::array<std::uint8_t, 3>;

Colour colourAt(const Bitmap& b, int x, int y);

// The region's background (the colour most of its four corners share) and
// what differs from it.
class RegionInk {
 public:
  explicit RegionInk(const Bitmap& b);
  bool at(int x, int y) const;
  bool colour(const Colour& c) const;

 private:
  const Bitmap& b_;
  Colour bg_;
};

// One message: its rows and the columns of its ink, inclusive.
struct InkBand {
  int top = 0, bottom = -1, left = 0, right = -1;
  int height() const { return bottom - top + 1; }
};

enum class BandSide { buyer, seller, centre };

// The bands of a well-formed picture, top to bottom: runs of rows with ink,
// rules across the whole region (its frame, a separator) left out. Empty for
// a picture without ink or whose pixels do not match its size.
std::vector<InkBand> inkBands(const Bitmap& b);

// Where the middle of a band's ink lies: left of the region's centre is the
// buyer's side, right of it the seller's; a band centred within a twentieth
// of the width (a time stamp, a notice) is on neither.
BandSide sideOf(const InkBand& band, int width);

// Whether two bands of two pictures show the same pixels.
bool sameBand(const Bitmap& a, const InkBand& x, const Bitmap& b, const InkBand& y);

}  // namespace dunlin
