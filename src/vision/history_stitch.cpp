#include "vision/history_stitch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "seam/fnv.h"

namespace dunlin {
namespace {

// Rows this close (points) to a page's top or bottom edge are left out of
// every comparison: an edge may be drawn over (a shadow, a fade).
constexpr double edgePoints = 1;
// Ink the rows two pages share must hold to prove their overlap (points).
constexpr double proofPoints = 4;
// A message whose top lies this close (points) to its page's top is cut by it.
constexpr double cutPoints = 1;
// Two readings of one message stand this close (points) in the history.
constexpr double samePlacePoints = 3;

std::uint64_t background(const std::vector<std::uint64_t>& rows) {
  std::unordered_map<std::uint64_t, std::size_t> counts;
  std::uint64_t best = 0;
  std::size_t most = 0;
  for (std::uint64_t r : rows)
    if (std::size_t n = ++counts[r]; n > most) most = n, best = r;
  return best;
}

bool cutByTop(const HistoryPage& page, const ChatMessage& m) {
  return m.box.minY() - page.region.minY() < cutPoints;
}
bool cutByBottom(const HistoryPage& page, const ChatMessage& m) {
  return page.region.maxY() - m.box.maxY() < cutPoints;
}

}  // namespace

std::vector<std::uint64_t> rowDigests(const Bitmap& image, double scale, const Rect& region,
                                      double rightMargin) {
  std::vector<std::uint64_t> out;
  if (image.empty() || !(scale > 0)) return out;
  auto px = [&](double v, int hi) {
    return std::clamp(static_cast<int>(std::floor(v * scale)), 0, hi);
  };
  const int x0 = px(region.minX(), image.width), x1 = px(region.maxX() - rightMargin, image.width);
  const int y0 = px(region.minY(), image.height), y1 = px(region.maxY(), image.height);
  for (int y = y0; y < y1; ++y) {
    Fnv1a h;
    const std::uint8_t* row = image.row(y);
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < 4; ++c) h.add(row[static_cast<std::size_t>(x) * 4 + c]);
    out.push_back(h.h);
  }
  return out;
}

std::vector<int> overlapShifts(const std::vector<std::uint64_t>& newer,
                               const std::vector<std::uint64_t>& older, double scale) {
  std::vector<int> out;
  if (!(scale > 0) || newer.empty() || older.empty()) return out;
  const int edge = static_cast<int>(std::ceil(edgePoints * scale));
  const int proof = static_cast<int>(std::ceil(proofPoints * scale));
  const std::uint64_t page = background(newer);
  const int hn = static_cast<int>(newer.size()), ho = static_cast<int>(older.size());
  // A view may leave out the row its top edge cuts (one that draws only whole
  // rows): the blank rows it starts with prove nothing either way.
  int lead = edge;
  while (lead < hn && newer[static_cast<std::size_t>(lead)] == page) ++lead;
  for (int d = 0; d < ho; ++d) {
    const int end = std::min(hn, ho - d) - edge;
    int ink = 0;
    bool kinds = false;
    std::optional<std::uint64_t> first;
    bool equal = true;
    for (int i = lead; i < end && equal; ++i) {
      const std::uint64_t r = newer[static_cast<std::size_t>(i)];
      equal = older[static_cast<std::size_t>(d + i)] == r;
      if (r == page) continue;
      ++ink;
      if (!first) first = r;
      kinds = kinds || r != *first;
    }
    if (equal && ink >= proof && kinds) out.push_back(d);
  }
  return out;
}

std::optional<int> chooseShift(const std::vector<int>& shifts, double scale,
                               std::optional<double> moved) {
  if (shifts.empty()) return std::nullopt;
  if (shifts.size() == 1) return shifts.front();
  if (!moved) return std::nullopt;
  const double want = *moved * scale;
  return *std::min_element(shifts.begin(), shifts.end(),
                           [&](int a, int b) { return std::abs(a - want) < std::abs(b - want); });
}

Stitched stitchPages(const std::vector<HistoryPage>& pages) {
  Stitched out;
  if (pages.empty()) return out;
  auto topOf = [](const HistoryPage& page, const ChatMessage& m, double offset) {
    return m.box.minY() - page.region.minY() + offset;
  };
  out.offsets.push_back(0);
  // What the first page cuts at its bottom lies below what was read.
  for (const ChatMessage& m : pages[0].messages)
    if (!cutByTop(pages[0], m) && !cutByBottom(pages[0], m))
      out.messages.push_back({m, 0, topOf(pages[0], m, 0)});

  for (std::size_t k = 1; k < pages.size(); ++k) {
    const HistoryPage &newer = pages[k - 1], &page = pages[k];
    std::optional<int> d =
        page.scale == newer.scale
            ? chooseShift(overlapShifts(newer.rows, page.rows, page.scale), page.scale, page.moved)
            : std::nullopt;
    if (!d) {
      out.gap = "no-overlap";
      break;
    }
    const double seenTop = out.offsets.back();
    const double offset = seenTop - *d / page.scale;
    for (const ChatMessage& m : page.messages) {
      if (cutByTop(page, m)) continue;  // an older page shows it whole
      const double top = topOf(page, m, offset);
      // Above what the newer pages showed: new.
      if (top < seenTop + cutPoints) {
        out.messages.push_back({m, k, top});
        continue;
      }
      // Where the newer pages showed it, it is taken already (its stamp may
      // show only here); where they did not (a view that draws only whole
      // rows, a message not found there), it is taken from here when whole.
      StitchedMessage* same = nullptr;
      for (StitchedMessage& s : out.messages)
        if (s.message.side == m.side && std::abs(s.top - top) < samePlacePoints) same = &s;
      if (same && !same->message.time) same->message.time = m.time;
      if (!same && !cutByBottom(page, m)) out.messages.push_back({m, k, top});
    }
    out.offsets.push_back(offset);
  }
  std::stable_sort(
      out.messages.begin(), out.messages.end(),
      [](const StitchedMessage& a, const StitchedMessage& b) { return a.top < b.top; });
  return out;
}

}  // namespace dunlin
