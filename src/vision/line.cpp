/*
 * Turns recognised lines into JSON, maps normalised boxes into window points and reads crop
 * rectangles from request JSON.
 */
#include "vision/line.h"

#include <cmath>

#include "seam/geometry.h"

namespace dunlin {

nlohmann::json lineJSON(const Line& line) {
  // JSON has no NaN or infinity, so such a confidence is written as 0.
  const double conf = std::isfinite(line.conf) ? std::round(line.conf * 100) / 100 : 0.0;
  return {{"text", line.text},
          {"conf", conf},
          {"x", truncate64(line.box.x)},
          {"y", truncate64(line.box.y)},
          {"w", truncate64(line.box.width)},
          {"h", truncate64(line.box.height)}};
}

nlohmann::json linesJSON(const std::vector<Line>& lines) {
  nlohmann::json out = nlohmann::json::array();
  for (const Line& l : lines) out.push_back(lineJSON(l));
  return out;
}

Rect mapNormalisedBox(const Rect& b, const Rect& shown) {
  // The y axis flips, so maxY gives the top: maxY 0.9 in height 500 at y 40 lands at 90.
  return {b.minX() * shown.width + shown.x, (1 - b.maxY()) * shown.height + shown.y,
          b.width * shown.width, b.height * shown.height};
}

std::vector<Rect> cropRects(const nlohmann::json& lists) {
  std::vector<Rect> out;
  if (!lists.is_array()) return out;
  for (const nlohmann::json& l : lists) {
    if (!l.is_array() || l.size() != 4) continue;
    bool numbers = true;
    // All four are checked first because get<double>() throws on a string or null.
    for (const nlohmann::json& v : l) numbers &= v.is_number();
    if (!numbers) continue;
    out.push_back({l[0].get<double>(), l[1].get<double>(), l[2].get<double>(), l[3].get<double>()});
  }
  return out;
}

}  // namespace dunlin
