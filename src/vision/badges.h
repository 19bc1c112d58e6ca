// Unread badges read from a capture of the conversation list: a flat red
// patch on an entry, and its light digits recognised on their own (the list's
// own recognition paints such patches over as pictures).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "seam/bitmap.h"
#include "seam/geometry.h"
#include "vision/recognizer.h"
#include "vision/recognizer_pool.h"
#include "vision/screenshot_read.h"

namespace dunlin {

// The red of a badge: red at least 200, green and blue at most 120.
inline bool badgeRed(const std::uint8_t* rgba) {
  return rgba[0] >= 200 && rgba[1] <= 120 && rgba[2] <= 120;
}

// The badge of an entry (`entry` in window points) in `image` at `scale`
// pixels per point: the first flat patch of a red (red at least 200, green
// and blue at most 120) between 8 by 8 and 48 by 28 points, filled at least
// half. Window points.
std::optional<Rect> findBadge(const Bitmap& image, double scale, const Rect& entry);

// The badge's digits dark on a white ground with a margin around: each
// pixel the darker the lighter it is than the badge's red, a stroke's pixel
// covered by half already black, which is what the digit engine reads.
Bitmap badgeDigits(const Bitmap& image, double scale, const Rect& badge);

// What the digit engine read, as a count: look-alike letters taken as the
// digits they resemble ("O" 0, "l" 1, "Z" 2, "S" 5, "B" and "&" 8), anything else
// dropped; a "+" after the digits ("99+") gives one more than them (100).
// Nullopt without a digit.
std::optional<int> readCount(const std::string& text);

// The engine that reads the digits: English, one line of text.
std::shared_ptr<RecognizerPool> makeDigitPool();

// A reading that fills `into` with one count per entry (0 where there is no
// badge; 1 where a badge shows but its digits cannot be read), or leaves it
// empty when no engine could be had.
AlsoRead readBadges(std::vector<Rect> entries, std::shared_ptr<std::vector<int>> into,
                    std::shared_ptr<RecognizerPool> digits);

}  // namespace dunlin
