#include "vision/new_bubble.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

namespace dunlin {
namespace {

// Channel differences up to this count as the background; the fills of both
// sides' bubbles lie beyond it, so a bubble is ink from edge to edge.
constexpr int inkTolerance = 8;
// Red pixels that make a failure mark (a small red disc or exclamation mark).
constexpr int failedMarkPixels = 12;

using Colour = std::array<std::uint8_t, 3>;

Colour at(const Bitmap& b, int x, int y) {
  const std::uint8_t* p = b.row(y) + static_cast<std::size_t>(x) * 4;
  return {p[0], p[1], p[2]};
}

Colour background(const Bitmap& b) {
  const std::array<Colour, 4> corners = {at(b, 0, 0), at(b, b.width - 1, 0), at(b, 0, b.height - 1),
                                         at(b, b.width - 1, b.height - 1)};
  Colour best = corners[0];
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

bool ink(const Colour& c, const Colour& bg) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(int(c[i]) - int(bg[i])) > inkTolerance) return true;
  return false;
}

// The leftmost and rightmost ink of one row, or {-1, -1}.
std::pair<int, int> inkSpan(const Bitmap& b, int y, const Colour& bg) {
  int first = -1, last = -1;
  for (int x = 0; x < b.width; ++x)
    if (ink(at(b, x, y), bg)) {
      if (first < 0) first = x;
      last = x;
    }
  return {first, last};
}

// The rows and ink columns of the lowest message: its band of rows with ink,
// rules across the whole region left out.
struct Band {
  int top = 0, bottom = -1, left = 0, right = -1;
};

std::optional<Band> lowestBand(const Bitmap& b) {
  if (b.empty() || b.rgba.size() != std::size_t(b.width) * b.height * 4) return std::nullopt;
  const Colour bg = background(b);
  // A rule across the whole region (its frame, a separator) is no message.
  auto rule = [&](std::pair<int, int> s) { return s.first <= 1 && s.second >= b.width - 2; };
  int y = b.height - 1;
  while (y >= 0 && (inkSpan(b, y, bg).first < 0 || rule(inkSpan(b, y, bg)))) --y;
  if (y < 0) return std::nullopt;
  Band band{y, y, b.width, -1};
  for (; y >= 0; --y) {
    const auto [first, last] = inkSpan(b, y, bg);
    if (first < 0 || rule({first, last})) break;
    band.top = y;
    band.left = std::min(band.left, first);
    band.right = std::max(band.right, last);
  }
  return band;
}

}  // namespace

NewBubble newBubble(const Bitmap& before, const Bitmap& after) {
  if (before.width == after.width && before.height == after.height && before.rgba == after.rgba)
    return NewBubble::none;
  // Another size: the window changed, nothing can be said.
  if (before.width != after.width || before.height != after.height) return NewBubble::seller;
  const std::optional<Band> band = lowestBand(after);
  if (!band) return NewBubble::seller;
  return band->left + band->right < after.width ? NewBubble::buyer : NewBubble::seller;
}

bool newestMarkedFailed(const Bitmap& region) {
  const std::optional<Band> band = lowestBand(region);
  if (!band) return false;
  int red = 0;
  for (int y = band->top; y <= band->bottom; ++y)
    for (int x = band->left; x <= band->right; ++x) {
      const Colour c = at(region, x, y);
      red += c[0] >= 0xc0 && c[1] <= 0x70 && c[2] <= 0x70;
    }
  return red >= failedMarkPixels;
}

}  // namespace dunlin
