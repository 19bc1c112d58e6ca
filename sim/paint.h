// What a window looks like: its drawing list, made from the same layout as
// its accessibility tree.
#pragma once

#include "drawing.h"
#include "scene.h"

namespace dunlin::sim {

Drawing drawWindow(const Window& w);

}  // namespace dunlin::sim
