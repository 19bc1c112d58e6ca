#include "vision/emoji_pieces.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "vision/bands.h"
#include "vision/page_level.h"

namespace dunlin {
namespace {

std::atomic<bool> piecesOn{true};

// As a blank row (bands.h): luminance steps this small are page, not ink.
constexpr int inkStep = 12;

// A column with ink: a step of luminance between two of its rows.
bool inkAt(const Bitmap& band, int x) {
  int above = luminance(band.row(0) + static_cast<std::size_t>(x) * 4);
  for (int y = 1; y < band.height; ++y) {
    const int here = luminance(band.row(y) + static_cast<std::size_t>(x) * 4);
    if (std::abs(here - above) > inkStep) return true;
    above = here;
  }
  return false;
}

}  // namespace

void setEmojiPieces(bool on) { piecesOn = on; }
bool emojiPieces() { return piecesOn; }

std::vector<Piece> piecesAroundEmoji(const Bitmap& band, int top, double scale,
                                     const std::vector<EmojiArea>& emoji) {
  const int W = band.width;
  if (W < 2 || band.height < 2 || !(scale > 0)) return {};
  // The emoji's columns, in pixels of the band.
  std::vector<std::pair<int, int>> cuts;
  for (const EmojiArea& e : emoji) {
    const double mid = e.box.midY() * scale;
    if (mid < top || mid >= top + band.height) continue;
    const int left = std::clamp(static_cast<int>(std::floor(e.box.minX() * scale)), 0, W);
    const int right = std::clamp(static_cast<int>(std::ceil(e.box.maxX() * scale)), 0, W);
    if (right > left) cuts.push_back({left, right});
  }
  if (cuts.empty()) return {};
  std::sort(cuts.begin(), cuts.end());
  std::vector<bool> ink(static_cast<std::size_t>(W));
  for (int x = 0; x < W; ++x) ink[static_cast<std::size_t>(x)] = inkAt(band, x);
  const int margin = static_cast<int>(std::lround(BandCut{}.margin * scale));
  std::vector<Piece> pieces;
  auto add = [&](int from, int to) {
    // The piece's own ink, with a margin that stops at the emoji beside it.
    int left = from, right = to;
    while (left < right && !ink[static_cast<std::size_t>(left)]) ++left;
    while (right > left && !ink[static_cast<std::size_t>(right - 1)]) --right;
    if (right > left)
      pieces.push_back({std::max(from, left - margin), std::min(to, right + margin)});
  };
  int from = 0;
  for (const auto& [left, right] : cuts) {
    if (left > from) add(from, left);
    from = std::max(from, right);
  }
  if (from < W) add(from, W);
  return pieces;
}

}  // namespace dunlin
