// The elements of one window, generated from its part of the scene.
#pragma once

#include "ax_tree.h"
#include "scene.h"

namespace dunlin::sim {

// The window element under the application element and everything in it;
// nullptr when the window has vanished.
Node* addWindow(TreeBuilder& b, Node& app, const Window& w);

// The element of `w` that has keyboard focus, if the tree holds it.
const Node* focusedElementOf(const Tree& tree, const Window& w, TokenTable& tokens);

// Screen rectangle of a rectangle in window points.
inline Rect toScreen(const Rect& r, const Rect& frame) {
  return {r.x + frame.x, r.y + frame.y, r.width, r.height};
}

}  // namespace dunlin::sim
