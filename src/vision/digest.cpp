/*
 * Reduces parts of a screenshot to 64-bit hashes by sampling pixels on a grid laid out in points.
 * Both digests share one sampler and differ in what they feed the hash: colour bytes, or one
 * red-or-not value per sample. readDigests wraps them as a reading to be run on a capture.
 */
#include "vision/digest.h"

#include <algorithm>
#include <cmath>

#include "seam/fnv.h"
#include "vision/badges.h"

namespace dunlin {
namespace {

// Calls `at(pixel)` for one pixel every `step` points of the region's part on the image.
template <typename F>
void sample(const Bitmap& image, double scale, const Rect& region, double step, F at) {
  // A step of zero or less would keep the loops below from ever ending.
  if (image.empty() || !(scale > 0) || !(step > 0)) return;
  const Rect part = intersect(region, {0, 0, image.width / scale, image.height / scale});
  if (part.empty()) return;
  for (double y = part.minY(); y < part.maxY(); y += step) {
    // Truncation picks the pixel, as y 3 at scale 1.5 gives row 4; the clamp keeps a rounding
    // error at the edge inside the image.
    const int py = std::clamp(static_cast<int>(y * scale), 0, image.height - 1);
    const std::uint8_t* row = image.row(py);
    for (double x = part.minX(); x < part.maxX(); x += step) {
      const int px = std::clamp(static_cast<int>(x * scale), 0, image.width - 1);
      at(row + static_cast<std::size_t>(px) * 4);
    }
  }
}

}  // namespace

std::uint64_t pixelDigest(const Bitmap& image, double scale, const Rect& region, double step) {
  Fnv1a h;
  sample(image, scale, region, step, [&](const std::uint8_t* p) {
    h.add(p[0]);
    h.add(p[1]);
    h.add(p[2]);
  });
  return h.h;
}

std::uint64_t badgeDigest(const Bitmap& image, double scale, const std::vector<Rect>& entries) {
  Fnv1a h;
  for (const Rect& e : entries) {
    sample(image, scale, e, 1, [&](const std::uint8_t* p) { h.add(badgeRed(p) ? 1 : 0); });
    h.add(0xff);  // entries apart
  }
  return h.h;
}

// The reading holds its own copies of the regions and a share of `into`, so it can run after this
// call has returned. A digest not asked for leaves its field untouched.
AlsoRead readDigests(std::optional<Rect> messages, std::vector<Rect> entries,
                     std::shared_ptr<Digests> into) {
  return [messages, entries = std::move(entries), into](const Bitmap& image, double scale,
                                                        const CaptureResult&,
                                                        const std::shared_ptr<RecognizerPool>&) {
    if (messages) into->messages = pixelDigest(image, scale, *messages);
    if (!entries.empty()) into->badges = badgeDigest(image, scale, entries);
  };
}

}  // namespace dunlin
