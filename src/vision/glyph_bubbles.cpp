#include "vision/glyph_bubbles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vision/image_limits.h"
#include "vision/message_rows.h"
#include "vision/page_level.h"

namespace dunlin {
namespace {

// Levels of luminance by which ink differs from both its bubble's fill and
// the page (as the band cut's step): the bubble's anti-aliased rim lies
// between the two and is not ink.
constexpr int inkStep = 12;
// The most one glyph's ink spans either way, in points.
constexpr double glyphMax = 24;
// The most characters the bands may read beside an avatar or in a bubble
// of one glyph (they read a lone "?" as "?3").
constexpr std::size_t glyphCharacters = 2;
// A band reading lies beside an avatar when its middle is within this many
// points of the avatar's rows.
constexpr double rowSlack = 3;
// Points below an avatar's top that a bubble of one glyph may reach: the
// rows searched for it.
constexpr double bubbleReach = 56;
// The engine's page segmentation for "one character".
constexpr int singleCharacter = 10;
// The density one glyph is read at, and the fill around it in glyph heights
// (at least `padMin` points).
constexpr double glyphPixelsPerPoint = 1.5;
constexpr double padHeights = 1, padMin = 6;
// A reading of one glyph the engine is less sure of is dropped.
constexpr double glyphFloor = 0.5;

char32_t nextCodePoint(const std::string& s, std::size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  const std::size_t n = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
  char32_t cp = n == 1 ? c : c & (0xff >> (n + 1));
  for (std::size_t k = 1; k < n && i + k < s.size(); ++k)
    cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3f);
  i += n;
  return cp;
}

// A band reading's box in the region's points, from its normalised box.
Rect pointsOf(const Observation& o, double width, double height) {
  return {o.box.minX() * width, (1 - o.box.maxY()) * height, o.box.w() * width, o.box.h() * height};
}

// The characters (spaces left out) of the band readings whose middles
// `inside` holds, and the least confidence among them (1 where there are
// none).
struct Within {
  std::size_t characters = 0;
  double conf = 1;
};
Within readWithin(const std::vector<Observation>& read, double W, double H, const auto& inside) {
  Within w;
  for (const Observation& o : read) {
    if (!o.best || !inside(pointsOf(o, W, H))) continue;
    for (std::size_t i = 0; i < o.best->text.size();)
      if (nextCodePoint(o.best->text, i) != ' ') ++w.characters;
    w.conf = std::min(w.conf, o.best->conf);
  }
  return w;
}

}  // namespace

std::vector<GlyphBubble> glyphBubbles(const Bitmap& source, const Bitmap& painted, double scale,
                                      const std::vector<Rect>& areas, int page,
                                      const std::vector<Observation>& read) {
  std::vector<GlyphBubble> out;
  if (source.empty() || !(scale > 0) || painted.width != source.width ||
      painted.height != source.height)
    return out;
  const double W = source.width / scale, H = source.height / scale;
  const Rect whole{0, 0, W, H};
  for (const Rect& avatar : areas) {
    if (!avatarLike(avatar, whole)) continue;
    // The common case ends here, at no cost: an avatar beside words.
    if (readWithin(read, W, H, [&](const Rect& b) {
          return b.midY() >= avatar.minY() - rowSlack && b.midY() <= avatar.maxY() + rowSlack;
        }).characters > glyphCharacters)
      continue;
    const double top = std::max(0.0, std::floor(avatar.minY()) - rowSlack);
    const Rect strip{0, top, std::floor(W), std::min(H, top + bubbleReach) - top};
    for (const RowMessage& m : rowMessages(source, scale, strip)) {
      // A bubble that reaches past the strip is more than one glyph's.
      if (!m.flat || std::abs(m.box.minY() - avatar.minY()) > rowSlack + 1 ||
          m.box.maxY() >= strip.maxY() - 1)
        continue;
      const Within within = readWithin(read, W, H, [&](const Rect& b) {
        return b.midX() >= m.box.minX() && b.midX() < m.box.maxX() && b.midY() >= m.box.minY() &&
               b.midY() < m.box.maxY();
      });
      if (within.characters > glyphCharacters) continue;
      const int x0 = std::clamp(static_cast<int>(std::ceil(m.box.minX() * scale)), 0, source.width);
      const int x1 =
          std::clamp(static_cast<int>(std::floor(m.box.maxX() * scale)), x0, source.width);
      const int y0 =
          std::clamp(static_cast<int>(std::ceil(m.box.minY() * scale)), 0, source.height);
      const int y1 =
          std::clamp(static_cast<int>(std::floor(m.box.maxY() * scale)), y0, source.height);
      std::array<std::uint32_t, 256> hist{};
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
          ++hist[static_cast<std::size_t>(
              luminance(painted.row(y) + static_cast<std::size_t>(x) * 4))];
      const int fill = static_cast<int>(std::max_element(hist.begin(), hist.end()) - hist.begin());
      GlyphBubble g{x1, y1, x0, y0, fill, m.box, within.characters ? within.conf : 0};
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          const int v = luminance(painted.row(y) + static_cast<std::size_t>(x) * 4);
          if (std::abs(v - fill) <= inkStep || std::abs(v - page) <= inkStep) continue;
          g.left = std::min(g.left, x), g.right = std::max(g.right, x + 1);
          g.top = std::min(g.top, y), g.bottom = std::max(g.bottom, y + 1);
        }
      // No ink (an emoji painted over), or more than one glyph's.
      if (g.right <= g.left || g.right - g.left > glyphMax * scale ||
          g.bottom - g.top > glyphMax * scale)
        continue;
      out.push_back(g);
    }
  }
  std::sort(out.begin(), out.end(),
            [](const GlyphBubble& a, const GlyphBubble& b) { return a.top < b.top; });
  return out;
}

GlyphPage glyphPage(const Bitmap& painted, double scale, const GlyphBubble& g) {
  const int w = g.right - g.left, h = g.bottom - g.top;
  const int pad = std::max(static_cast<int>(std::lround(padMin * scale)),
                           static_cast<int>(std::lround(padHeights * h)));
  GlyphPage page{Bitmap(w + 2 * pad, h + 2 * pad), 0, 0, scale, {}};
  Bitmap& glyph = page.image;
  for (std::size_t i = 0; i < glyph.rgba.size(); i += 4) {
    glyph.rgba[i] = glyph.rgba[i + 1] = glyph.rgba[i + 2] = static_cast<std::uint8_t>(g.fill);
    glyph.rgba[i + 3] = 255;
  }
  for (int y = 0; y < h; ++y)
    std::memcpy(glyph.row(pad + y) + static_cast<std::size_t>(pad) * 4,
                painted.row(g.top + y) + static_cast<std::size_t>(g.left) * 4,
                static_cast<std::size_t>(w) * 4);
  const double factor = glyphPixelsPerPoint / scale;
  page.width = std::max(1, static_cast<int>(std::lround(glyph.width * factor)));
  page.height = std::max(1, static_cast<int>(std::lround(glyph.height * factor)));
  if (!imageSizeAllowed(page.width, page.height))
    page.width = glyph.width, page.height = glyph.height;
  page.reading.pageLevel = g.fill;
  page.reading.pageSegMode = singleCharacter;
  return page;
}

std::optional<Candidate> glyphReading(const Recognition& r) {
  if (r.error) return std::nullopt;
  std::optional<Candidate> best;
  for (const Observation& o : r.observations) {
    if (!o.best || o.best->text.empty()) continue;
    if (!best)
      best = o.best;
    else
      best->text += o.best->text, best->conf = std::min(best->conf, o.best->conf);
  }
  if (!best || best->conf < glyphFloor) return std::nullopt;
  return best;
}

Rect glyphBox(const Bitmap& painted, const GlyphBubble& g) {
  const double W = painted.width, H = painted.height;
  return {g.left / W, 1 - g.bottom / H, (g.right - g.left) / W, (g.bottom - g.top) / H};
}

}  // namespace dunlin
