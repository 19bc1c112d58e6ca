// A quick look for a sheet between keys: the window's own sheet (a child of
// the window) or a modal dialog of the workbench that stands for one, without
// inspecting the whole window.
#pragma once

#include <cstdint>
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

// The look at the instant of acting: sheetShown, made again while it cannot
// read whole, up to `times` looks, but not after one that waited on a
// time-out (it would take as long again). `gaps` is the last look's; `looks`
// counts them.
struct SheetLook {
  std::optional<SheetSeen> seen;
  ReadGaps gaps;
  int looks = 0;
};
SheetLook lookForSheet(Platform& p, const Element& win, int times = 3);

}  // namespace dunlin
