#include "vision/new_bubble.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace dunlin {
namespace {

// Channel differences up to this count as the background; the fills of both
// sides' bubbles lie beyond it, so a bubble is ink from edge to edge.
constexpr int inkTolerance = 8;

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

}  // namespace

NewBubble newBubble(const Bitmap& before, const Bitmap& after) {
  if (before.width == after.width && before.height == after.height && before.rgba == after.rgba)
    return NewBubble::none;
  if (after.empty() || after.rgba.size() != std::size_t(after.width) * after.height * 4)
    return NewBubble::seller;
  const Colour bg = background(after);
  // A rule across the whole region (its frame, a separator) is no message.
  auto rule = [&](std::pair<int, int> s) { return s.first <= 1 && s.second >= after.width - 2; };
  int y = after.height - 1;
  while (y >= 0 && (inkSpan(after, y, bg).first < 0 || rule(inkSpan(after, y, bg)))) --y;
  if (y < 0) return NewBubble::seller;
  int left = after.width, right = -1;
  for (; y >= 0; --y) {
    const auto [first, last] = inkSpan(after, y, bg);
    if (first < 0 || rule({first, last})) break;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  return left + right < after.width ? NewBubble::buyer : NewBubble::seller;
}

}  // namespace dunlin
