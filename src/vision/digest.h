// Cheap fingerprints of parts of a screenshot, to tell whether they changed
// between two captures without reading them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "seam/bitmap.h"
#include "seam/geometry.h"
#include "vision/screenshot_read.h"

namespace dunlin {

// FNV-1a over the colour of one pixel every `step` points of `region`
// (window points) in `image` at `scale` pixels per point. A region off the
// image gives the digest of nothing.
std::uint64_t pixelDigest(const Bitmap& image, double scale, const Rect& region, double step = 2);

// The same over where the badge red shows (see findBadge), one bit a point:
// it changes when a badge comes, goes or shows other digits, not with the
// rest of the entry.
std::uint64_t badgeDigest(const Bitmap& image, double scale, const std::vector<Rect>& entries);

struct Digests {
  std::optional<std::uint64_t> messages, badges;
};

// A reading that fingerprints the message region (when there is one) and,
// when `entries` is not empty, their badges.
AlsoRead readDigests(std::optional<Rect> messages, std::vector<Rect> entries,
                     std::shared_ptr<Digests> into);

}  // namespace dunlin
