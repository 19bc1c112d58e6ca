// Pages of one scrolled message region joined into one history. The region
// is drawn the same way at the same scale whatever the scroll, so a row of
// pixels seen on two pages has the same digest on both: two pages are placed
// by the shift at which every row they share is equal, never by how far the
// view was asked to move (that only picks among shifts the pixels allow).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "seam/bitmap.h"
#include "seam/geometry.h"
#include "vision/messages.h"

namespace dunlin {

// One view of the message region.
struct HistoryPage {
  Rect region;                        // window points
  double scale = 2;                   // pixels per point
  std::vector<std::uint64_t> rows;    // one digest per pixel row of the region, top down
  std::vector<ChatMessage> messages;  // as groupMessages found them, window points
  // Points the view was asked to move up since the page before (the newer
  // one); none for the first page or where it is not known.
  std::optional<double> moved;
};

// A digest of every pixel row of `region` (window points) in `image` at
// `scale`, over columns [region.minX, region.maxX - rightMargin): a margin
// keeps out what is drawn over the content (a scroll bar's thumb moves
// with the view). Clamped to the image.
std::vector<std::uint64_t> rowDigests(const Bitmap& image, double scale, const Rect& region,
                                      double rightMargin = 0);

// The shifts d (pixel rows) at which the older page continues the newer one
// upwards: older.rows[d + i] == newer.rows[i] wherever both have row i (rows
// within a point of either page's edges aside), with enough ink in common to
// prove it (rows that are not the page's background, of more than one kind).
// d = 0: the view did not move. Ascending.
std::vector<int> overlapShifts(const std::vector<std::uint64_t>& newer,
                               const std::vector<std::uint64_t>& older, double scale);

// Of `shifts`, the one the pages agree on: the only one, or the nearest to
// `moved` points; nullopt when there is none, or several and no hint.
std::optional<int> chooseShift(const std::vector<int>& shifts, double scale,
                               std::optional<double> moved);

struct StitchedMessage {
  ChatMessage message;  // box as on its page
  std::size_t page = 0;
  double top = 0;  // points from the first page's top, up negative
};

struct Stitched {
  std::vector<StitchedMessage> messages;  // oldest first
  // Each joined page's top in points from the first page's top (0, then
  // negative); pages after a gap are not joined.
  std::vector<double> offsets;
  // Why the pages could not all be joined: "no-overlap" (nothing the two
  // pages show proves where one continues the other).
  std::optional<std::string> gap;
};

// Pages newest first (each scrolled further up). Every message is taken from
// the newest page that shows it whole: one cut by a page's top comes from an
// older page, one a newer page showed is not repeated (its time stamp is
// taken from an older page where only that one shows it), and one cut by the
// first page's bottom is left out: it lies below the read. Messages are told
// apart by where they stand, so two alike stay two.
Stitched stitchPages(const std::vector<HistoryPage>& pages);

}  // namespace dunlin
