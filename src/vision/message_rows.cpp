#include "vision/message_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace dunlin {
namespace {

// Two samples of one flat fill differ by at most this much in any channel.
constexpr int sameColour = 3;
// An avatar: about square, between these sides in points, at most this far
// from its edge of the region.
constexpr double avatarMin = 20, avatarMax = 48, avatarGap = 32;
// A message's top lies this close to its avatar's, and its near edge at most
// this far from the avatar's side.
constexpr double topSlack = 3, besideMax = 24;
// A message is at least this big either way (a bubble holding one "!").
constexpr double messageMin = 12;

std::uint32_t pack(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

bool near(std::uint32_t a, std::uint32_t b) {
  for (int shift : {16, 8, 0})
    if (std::abs(static_cast<int>(a >> shift & 0xff) - static_cast<int>(b >> shift & 0xff)) >
        sameColour)
      return false;
  return true;
}

struct Piece {
  int minCol, maxCol, minRow, maxRow;
  std::size_t cells = 0;
  bool flat = false;
};

}  // namespace

bool avatarLike(const Rect& b, const Rect& region) {
  if (b.w() < avatarMin || b.h() < avatarMin || b.w() > avatarMax || b.h() > avatarMax ||
      std::abs(b.w() - b.h()) > std::max(4.0, 0.2 * b.w()))
    return false;
  return std::min(b.minX() - region.minX(), region.maxX() - b.maxX()) <= avatarGap;
}

std::vector<RowMessage> rowMessages(const Bitmap& image, double scale, const Rect& region) {
  std::vector<RowMessage> out;
  const int cols = std::max(0, static_cast<int>(std::floor(region.w())));
  const int rows = std::max(0, static_cast<int>(std::floor(region.h())));
  if (image.empty() || !(scale > 0) || cols < 1 || rows < 1) return out;

  // One sample per point, at its middle.
  std::vector<std::uint32_t> colour(static_cast<std::size_t>(cols) * rows);
  std::unordered_map<std::uint32_t, std::size_t> counts;
  for (int r = 0; r < rows; ++r) {
    const int py = std::clamp(static_cast<int>((region.y + r + 0.5) * scale), 0, image.height - 1);
    const std::uint8_t* line = image.row(py);
    for (int c = 0; c < cols; ++c) {
      const int px = std::clamp(static_cast<int>((region.x + c + 0.5) * scale), 0, image.width - 1);
      const std::uint32_t v = pack(line + static_cast<std::size_t>(px) * 4);
      colour[static_cast<std::size_t>(r) * cols + c] = v;
      if (r % 3 == 0 && c % 3 == 0) ++counts[v];  // a sample is enough for the page
    }
  }
  // The page: the colour most of the region shows.
  std::uint32_t page = 0;
  std::size_t most = 0;
  for (const auto& [v, n] : counts)
    if (n > most) page = v, most = n;

  // What stands on the page, in 4-connected pieces.
  std::vector<int> label(colour.size(), -1);
  std::vector<Piece> pieces;
  std::vector<int> stack;
  for (std::size_t seed = 0; seed < colour.size(); ++seed) {
    if (label[seed] >= 0 || near(colour[seed], page)) continue;
    const int id = static_cast<int>(pieces.size());
    Piece p{cols, -1, rows, -1};
    std::unordered_map<std::uint32_t, std::size_t> fills;
    label[seed] = id;
    stack.assign(1, static_cast<int>(seed));
    while (!stack.empty()) {
      const int n = stack.back();
      stack.pop_back();
      const int c = n % cols, r = n / cols;
      p.minCol = std::min(p.minCol, c), p.maxCol = std::max(p.maxCol, c);
      p.minRow = std::min(p.minRow, r), p.maxRow = std::max(p.maxRow, r);
      ++p.cells;
      if ((c + r) % 4 == 0) ++fills[colour[static_cast<std::size_t>(n)]];
      const std::pair<int, int> next[] = {{c + 1, r}, {c - 1, r}, {c, r + 1}, {c, r - 1}};
      for (const auto& [nc, nr] : next) {
        if (nc < 0 || nr < 0 || nc >= cols || nr >= rows) continue;
        const int m = nr * cols + nc;
        if (label[m] >= 0 || near(colour[m], page)) continue;
        label[m] = id;
        stack.push_back(m);
      }
    }
    std::size_t top = 0, sampled = 0;
    for (const auto& [v, n] : fills) top = std::max(top, n), sampled += n;
    p.flat = sampled > 0 && top * 2 >= sampled;
    pieces.push_back(p);
  }

  auto boxOf = [&](const Piece& p) {
    return Rect{region.x + p.minCol, region.y + p.minRow,
                static_cast<double>(p.maxCol - p.minCol + 1),
                static_cast<double>(p.maxRow - p.minRow + 1)};
  };

  // Avatars: about square pictures at an edge of the region.
  struct Avatar {
    Rect box;
    MessageSide side;
  };
  std::vector<Avatar> avatars;
  std::vector<bool> isAvatar(pieces.size(), false);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Rect b = boxOf(pieces[i]);
    if (pieces[i].flat || !avatarLike(b, region)) continue;
    const double left = b.minX() - region.minX(), right = region.maxX() - b.maxX();
    avatars.push_back({b, left <= right ? MessageSide::buyer : MessageSide::seller});
    isAvatar[i] = true;
  }

  // Each avatar's message: the biggest piece beside it, level with its top.
  for (const Avatar& a : avatars) {
    const Piece* best = nullptr;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (isAvatar[i]) continue;
      const Rect b = boxOf(pieces[i]);
      if (b.w() < messageMin || b.h() < messageMin) continue;
      if (std::abs(b.minY() - a.box.minY()) > topSlack) continue;
      const double gap =
          a.side == MessageSide::buyer ? b.minX() - a.box.maxX() : a.box.minX() - b.maxX();
      if (gap < 0 || gap > besideMax) continue;
      if (!best || pieces[i].cells > best->cells) best = &pieces[i];
    }
    if (best) out.push_back({boxOf(*best), a.side, best->flat});
  }
  std::sort(out.begin(), out.end(),
            [](const RowMessage& a, const RowMessage& b) { return a.box.minY() < b.box.minY(); });
  return out;
}

}  // namespace dunlin
