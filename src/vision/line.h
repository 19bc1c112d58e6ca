// Recognised text lines and their JSON form.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "seam/geometry.h"

namespace dunlin {

// One recognised line: the best candidate's text as the recognizer gave it,
// its confidence (0..1) and its box in window points.
struct Line {
  std::string text;
  double conf = 0;
  Rect box;
};

// {"text", "conf" (rounded to two decimals, halves away from zero), "x", "y",
// "w", "h" (the box truncated toward zero)}.
nlohmann::json lineJSON(const Line& line);
nlohmann::json linesJSON(const std::vector<Line>& lines);

// A box normalised to the recognised image (0..1, origin at its bottom-left)
// mapped into the rectangle the image shows, in window points (y downwards).
Rect mapNormalisedBox(const Rect& normalised, const Rect& shown);

// Rectangles from a request's lists: every list of exactly four numbers
// becomes (x, y, width, height); anything else is skipped, order kept. A
// value that is not a list gives none.
std::vector<Rect> cropRects(const nlohmann::json& lists);

}  // namespace dunlin
