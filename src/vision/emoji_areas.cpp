#include "vision/emoji_areas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "vision/color_blocks.h"

namespace dunlin {
namespace {

// How far from the line between ground and ink a colour lies before it is
// an emoji's own, in RGB units: blends of one ink stay within a few, the
// colours of an emoji lie far off.
constexpr double offLine = 40;
// A pixel this close to the ground in every channel is the ground.
constexpr double offGround = 24;
// An emoji shows at least this many such points (squared points), so that
// a stray fringe never counts.
constexpr double minPoints = 4;

struct Rgb {
  double r, g, b;
};

Rgb at(const Bitmap& image, int x, int y) {
  const std::uint8_t* p = image.row(y) + static_cast<std::size_t>(x) * 4;
  return {static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2])};
}

// Distance of `p` from the segment between `a` and `b`.
double fromSegment(const Rgb& p, const Rgb& a, const Rgb& b) {
  const double dx = b.r - a.r, dy = b.g - a.g, dz = b.b - a.b;
  const double len = dx * dx + dy * dy + dz * dz;
  double t = len > 0 ? ((p.r - a.r) * dx + (p.g - a.g) * dy + (p.b - a.b) * dz) / len : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = p.r - (a.r + t * dx), ey = p.g - (a.g + t * dy), ez = p.b - (a.b + t * dz);
  return std::sqrt(ex * ex + ey * ey + ez * ez);
}

}  // namespace

std::vector<EmojiArea> emojiAreas(const Bitmap& image, double scale, const std::vector<Rect>& areas,
                                  double pad) {
  std::vector<EmojiArea> out;
  if (image.empty() || !(scale > 0)) return out;
  for (const Rect& area : areas) {
    if (area.w() >= blockMinSide && area.h() >= blockMinSide) continue;  // a picture
    // The area with a cell's margin, which holds the whole glyph and some of
    // its ground.
    const double cell = 6;
    const int x0 = std::max(0, static_cast<int>(std::floor((area.minX() - cell) * scale)));
    const int y0 = std::max(0, static_cast<int>(std::floor((area.minY() - cell) * scale)));
    const int x1 = std::min(image.width, static_cast<int>(std::ceil((area.maxX() + cell) * scale)));
    const int y1 =
        std::min(image.height, static_cast<int>(std::ceil((area.maxY() + cell) * scale)));
    if (x1 <= x0 || y1 <= y0) continue;
    std::unordered_map<std::uint32_t, int> counts;
    // The ink: the darkest grey near it (text is mostly grey or black),
    // else the darkest of all.
    Rgb ink{255, 255, 255}, anyInk{255, 255, 255};
    double darkest = 3 * 255 + 1, darkestAny = darkest;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const std::uint8_t* p = image.row(y) + static_cast<std::size_t>(x) * 4;
        ++counts[static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 |
                 p[2]];
        const double sum = p[0] + p[1] + p[2];
        if (sum < darkestAny) darkestAny = sum, anyInk = at(image, x, y);
        if (sum < darkest && std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) <= 32)
          darkest = sum, ink = at(image, x, y);
      }
    if (darkest > 3 * 255) ink = anyInk;
    std::uint32_t groundCode = 0;
    int most = 0;
    for (const auto& [code, n] : counts)
      if (n > most) groundCode = code, most = n;
    const Rgb ground{static_cast<double>(groundCode >> 16 & 0xff),
                     static_cast<double>(groundCode >> 8 & 0xff),
                     static_cast<double>(groundCode & 0xff)};
    // The emoji's own colours, then everything off the ground joined to them
    // (its outline, its anti-aliased rim), but not across the ground to the
    // next character.
    const int w = x1 - x0, h = y1 - y0;
    std::vector<char> seen(static_cast<std::size_t>(w) * h, 0);
    std::vector<int> stack;
    int off = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (fromSegment(at(image, x, y), ground, ink) > offLine) {
          ++off;
          seen[static_cast<std::size_t>(y - y0) * w + (x - x0)] = 1;
          stack.push_back((y - y0) * w + (x - x0));
        }
    int minX = x1, minY = y1, maxX = x0 - 1, maxY = y0 - 1;
    while (!stack.empty()) {
      const int n = stack.back();
      stack.pop_back();
      const int x = x0 + n % w, y = y0 + n / w;
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < x0 || ny < y0 || nx >= x1 || ny >= y1) continue;
          const std::size_t m = static_cast<std::size_t>(ny - y0) * w + (nx - x0);
          if (seen[m]) continue;
          const Rgb c = at(image, nx, ny);
          if (std::max({std::abs(c.r - ground.r), std::abs(c.g - ground.g),
                        std::abs(c.b - ground.b)}) <= offGround)
            continue;
          seen[m] = 1;
          stack.push_back(static_cast<int>(m));
        }
    }
    if (off < minPoints * scale * scale) continue;
    out.push_back({{minX / scale - pad, minY / scale - pad, (maxX + 1 - minX) / scale + 2 * pad,
                    (maxY + 1 - minY) / scale + 2 * pad},
                   groundCode});
  }
  return out;
}

std::vector<EmojiArea> paintEmoji(Bitmap& image, double scale, const std::vector<Rect>& areas) {
  std::vector<EmojiArea> emoji = emojiAreas(image, scale, areas);
  for (const EmojiArea& e : emoji) {
    const int x0 = std::max(0, static_cast<int>(std::floor(e.box.minX() * scale)));
    const int y0 = std::max(0, static_cast<int>(std::floor(e.box.minY() * scale)));
    const int x1 = std::min(image.width, static_cast<int>(std::ceil(e.box.maxX() * scale)));
    const int y1 = std::min(image.height, static_cast<int>(std::ceil(e.box.maxY() * scale)));
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        std::uint8_t* px = image.row(y) + static_cast<std::size_t>(x) * 4;
        px[0] = static_cast<std::uint8_t>(e.ground >> 16),
        px[1] = static_cast<std::uint8_t>(e.ground >> 8);
        px[2] = static_cast<std::uint8_t>(e.ground), px[3] = 255;
      }
  }
  return emoji;
}

}  // namespace dunlin
