#include "vision/recognizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "vision/image_limits.h"
#include "vision/image_scale.h"

namespace dunlin {

Recognition Recognizer::recognizeEnlarged(const Bitmap& image, int width, int height,
                                          double pixelsPerPoint) {
  std::optional<Bitmap> big = scaleBitmap(image, width, height);
  if (!big || image.width < 1) return recognize(image, pixelsPerPoint);
  return recognize(*big, pixelsPerPoint * big->width / image.width);
}

Recognition Recognizer::recognizeAs(const Bitmap& image, int width, int height,
                                    double pixelsPerPoint, const Reading&) {
  if (width == image.width && height == image.height) return recognize(image, pixelsPerPoint);
  return recognizeEnlarged(image, width, height, pixelsPerPoint);
}

Recognition Recognizer::recognizeRegion(const Bitmap& image, double pixelsPerPoint, double up,
                                        const std::string&) {
  if (std::optional<std::pair<int, int>> size = enlargedSize(image, up))
    return recognizeEnlarged(image, size->first, size->second, pixelsPerPoint);
  return recognize(image, pixelsPerPoint);
}

std::optional<std::pair<int, int>> enlargedSize(const Bitmap& image, double up) {
  if (!(up > 1.0)) return std::nullopt;
  const double w = std::trunc(image.width * up), h = std::trunc(image.height * up);
  if (!imageSizeAllowed(static_cast<std::int64_t>(std::min(w, 1e12)),
                        static_cast<std::int64_t>(std::min(h, 1e12))))
    return std::nullopt;
  return std::pair{static_cast<int>(w), static_cast<int>(h)};
}

}  // namespace dunlin
