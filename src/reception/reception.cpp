/*
 * Makes a screen box window-relative, subtracting before truncating: 110.2 less 100.6 gives 9, not
 * 10.
 */
#include "reception/reception.h"

namespace dunlin {

std::array<std::int64_t, 4> Reception::rel(const Rect& r) const {
  return {truncate64(r.minX() - frame_.minX()), truncate64(r.minY() - frame_.minY()),
          truncate64(r.w()), truncate64(r.h())};
}

}  // namespace dunlin
