// A virtualised conversation list: only the entries in view, and a few
// beyond each edge, exist (in the tree and in the picture); scrolling
// changes which. The list keeps the selected entry in view, as a real list
// does when the arrow keys move the selection.
#pragma once

#include <optional>

#include "reading.h"

namespace dunlin::sim {

// The first entry in view: the scene's scroll, moved just enough to show
// the selected entry, and never past the last full view.
int firstInView(const VirtualList& v, std::optional<int> selected, int count, int rowsInView);

// Whether entry `index` exists while `first` is the first entry in view.
bool entryExists(const VirtualList& v, int first, int rowsInView, int index);

}  // namespace dunlin::sim
