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

// Every message of the open conversation, oldest first, loaded or not:
// {"index", "side", "kind", "text" (a product's title; "" for a picture),
// "time" ("" for none), "loaded", "inView"}. Empty as above.
nlohmann::json conversationTruth(const Window& window);

// Where the message view of each conversation of a reception window stands:
// {"conv", "nick", "open", "scroll" (points up from the bottom), "value"
// (the scroll bar), "loaded", "messages", "loading"}.
nlohmann::json messageViews(const Window& window);

}  // namespace dunlin::sim
