// Rectangles as the integers of outcomes.
#pragma once

#include <nlohmann/json.hpp>

#include "seam/geometry.h"

namespace dunlin {

// [x, y, width, height], each truncated toward zero (truncate64: NaN gives 0
// and values beyond the 64-bit range are held at its ends, so that no box can
// make an outcome unwritable).
nlohmann::json boxJSON(const Rect& r);

}  // namespace dunlin
