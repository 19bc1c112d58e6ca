#include "vision/image_cut.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dunlin {

std::optional<Bitmap> cutBitmap(const Bitmap& image, const Rect& rect) {
  if (image.empty()) return std::nullopt;
  const Rect clipped = intersect(
      rect, Rect{0, 0, static_cast<double>(image.width), static_cast<double>(image.height)});
  if (clipped.empty()) return std::nullopt;
  // The clipped edges lie within the image (up to a rounding of x + width),
  // so they fit an int once clamped.
  const int x0 = static_cast<int>(std::floor(clipped.minX()));
  const int y0 = static_cast<int>(std::floor(clipped.minY()));
  const int x1 = static_cast<int>(std::min(std::ceil(clipped.maxX()), double(image.width)));
  const int y1 = static_cast<int>(std::min(std::ceil(clipped.maxY()), double(image.height)));
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  Bitmap out(x1 - x0, y1 - y0);
  for (int y = 0; y < out.height; ++y)
    std::memcpy(out.row(y), image.row(y0 + y) + static_cast<std::size_t>(x0) * 4,
                static_cast<std::size_t>(out.width) * 4);
  return out;
}

}  // namespace dunlin
