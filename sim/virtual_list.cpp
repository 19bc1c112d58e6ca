/*
 * Works out which rows of a long list are in view and which exist as elements.
 */
#include "virtual_list.h"

#include <algorithm>

namespace dunlin::sim {

int firstInView(const VirtualList& v, std::optional<int> selected, int count, int rowsInView) {
  // At least one row counts as visible, so with 10 entries, 4 rows and scroll 9 the first is 6.
  rowsInView = std::max(1, rowsInView);
  int first = std::clamp(v.scroll, 0, std::max(0, count - rowsInView));
  if (selected && *selected >= 0 && *selected < count) {
    if (*selected < first) first = *selected;
    if (*selected >= first + rowsInView) first = *selected - rowsInView + 1;
  }
  return first;
}

bool entryExists(const VirtualList& v, int first, int rowsInView, int index) {
  return index >= first - v.margin && index < first + std::max(1, rowsInView) + v.margin;
}

}  // namespace dunlin::sim
