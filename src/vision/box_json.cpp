#include "vision/box_json.h"

#include <cmath>

namespace dunlin {

nlohmann::json boxJSON(const Rect& r) {
  return nlohmann::json::array(
      {truncate64(r.x), truncate64(r.y), truncate64(r.width), truncate64(r.height)});
}

bool withinOutcomeRange(const Rect& r) {
  for (const double v : {r.x, r.y, r.width, r.height, r.x + r.width, r.y + r.height})
    if (!(std::abs(v) <= maxOutcomeCoordinate)) return false;
  return true;
}

}  // namespace dunlin
