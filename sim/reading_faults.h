// The reception window's tree made as awkward as the real app's, after it
// is generated: texts in the title or description instead of the value,
// zero or missing frames, the menu bar owned by the application, and the
// window listed again deep inside itself.
#pragma once

#include "ax_tree.h"
#include "reading.h"

namespace dunlin::sim {

void applyReadingFaults(TreeBuilder& b, Node& app, Node& win, const ReadingKnobs& k);

}  // namespace dunlin::sim
