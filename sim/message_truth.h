// Who wrote each message of the open conversation now in view, as the model
// knows it: the ground truth for telling sides from a capture.
#pragma once

#include <nlohmann/json.hpp>

#include "scene.h"

namespace dunlin::sim {

// Top down, in window points: a timestamp as {"side": "workbench", "kind":
// "time", "text", "box", "lines"}, then each message as {"side": "buyer" or
// "seller", "kind": "text", "picture" or "product", "text", "box" (the
// bubble, picture or card), "lines" (each drawn line: "text" as drawn and
// "box"), "time" when a stamp stands above it}. Empty for a window that is
// not a reception window or has no conversation open.
nlohmann::json messageTruth(const Window& window);

}  // namespace dunlin::sim
