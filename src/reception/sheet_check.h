// A quick look for a sheet between keys: the window's own sheet (a child of
// the window) or a modal dialog of the workbench that stands for one, without
// inspecting the whole window.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "seam/platform.h"

namespace dunlin {

struct SheetSeen {
  std::vector<std::string> texts;
};

std::optional<SheetSeen> sheetShown(Platform& p, const Element& win);

}  // namespace dunlin
