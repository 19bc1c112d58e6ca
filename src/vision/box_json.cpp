#include "vision/box_json.h"

#include <cmath>
#include <limits>

namespace dunlin {

std::int64_t truncated(double v) {
  if (std::isnan(v)) return 0;
  constexpr double limit = 9.2e18;
  if (v >= limit) return std::numeric_limits<std::int64_t>::max();
  if (v <= -limit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

nlohmann::json boxJSON(const Rect& r) {
  return nlohmann::json::array(
      {truncated(r.x), truncated(r.y), truncated(r.width), truncated(r.height)});
}

}  // namespace dunlin
