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
  // Row by row into reserved room: a region of megabytes is written once,
  // not cleared first.
  Bitmap out;
  out.width = x1 - x0;
  out.height = y1 - y0;
  const std::size_t rowBytes = static_cast<std::size_t>(out.width) * 4;
  out.rgba.reserve(rowBytes * out.height);
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* from = image.row(y) + static_cast<std::size_t>(x0) * 4;
    out.rgba.insert(out.rgba.end(), from, from + rowBytes);
  }
  return out;
}

}  // namespace dunlin
