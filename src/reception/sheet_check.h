// A quick look for a sheet between keys: the window's own sheet (a child of
// the window) or a modal dialog of the workbench that stands for one, without
// inspecting the whole window.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "reception/read_gaps.h"
#include "seam/platform.h"

namespace dunlin {

struct SheetSeen {
  std::vector<std::string> texts;
};

// `gaps`, where given, gets "sheet" when a read the look relied on failed:
// the window's children, their roles or the sheet's own contents. A look with
// gaps may have missed a sheet, or read one short.
std::optional<SheetSeen> sheetShown(Platform& p, const Element& win, ReadGaps* gaps = nullptr);

}  // namespace dunlin
