// A web-style subtree: the message area or the side panel as a web view
// exposes it, a deep tree of thousands of elements (nested untitled groups,
// empty texts and images) with the region's real texts among them.
#pragma once

#include <string>
#include <vector>

#include "ax_tree.h"
#include "reading.h"

namespace dunlin::sim {

// An "AXWebArea" under `parent` at `area` (window points, `frame` the
// window's screen frame) holding `web.elements` elements at most
// `web.depth` levels deep; `texts` are the static texts among them, in order.
void addWebSubtree(TreeBuilder& b, Node* parent, const std::string& key, const Rect& area,
                   const Rect& frame, const std::vector<std::string>& texts, const WebSubtree& web);

}  // namespace dunlin::sim
