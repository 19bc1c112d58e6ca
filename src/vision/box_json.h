// Rectangles as the integers of outcomes.
#pragma once

#include <nlohmann/json.hpp>

#include "seam/geometry.h"

namespace dunlin {

// [x, y, width, height], each truncated toward zero (truncate64: NaN gives 0
// and values beyond the 64-bit range are held at its ends, so that no box can
// make an outcome unwritable).
nlohmann::json boxJSON(const Rect& r);

// The largest magnitude a box's number may have in an outcome: 2^53, up to
// which every whole number is held exactly by every JSON reader (JavaScript
// and any other that reads numbers as doubles).
inline constexpr double maxOutcomeCoordinate = 9007199254740992.0;

// Whether every number of `r`, its right and bottom edges included, lies
// within maxOutcomeCoordinate (NaN does not). Boxes inside such a rectangle
// reach the outcome as they are, not held at the ends of the 64-bit range.
bool withinOutcomeRange(const Rect& r);

}  // namespace dunlin
