// Doubles to 64-bit integers without undefined conversions.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace dunlin {

// Truncation toward zero to a 64-bit integer that never overflows: a value
// beyond the range saturates, and NaN gives 0.
inline std::int64_t truncate64(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (d < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

}  // namespace dunlin
