// Rectangles as the integers of outcomes.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "seam/geometry.h"

namespace dunlin {

// Truncated toward zero. NaN gives 0 and values beyond the 64-bit range are
// held at its ends, so that no box can make an outcome unwritable.
std::int64_t truncated(double v);

// [x, y, width, height], each truncated.
nlohmann::json boxJSON(const Rect& r);

}  // namespace dunlin
