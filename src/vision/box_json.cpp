#include "vision/box_json.h"

namespace dunlin {

nlohmann::json boxJSON(const Rect& r) {
  return nlohmann::json::array(
      {truncate64(r.x), truncate64(r.y), truncate64(r.width), truncate64(r.height)});
}

}  // namespace dunlin
