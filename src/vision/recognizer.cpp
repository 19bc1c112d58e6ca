#include "vision/recognizer.h"

#include "vision/image_scale.h"

namespace dunlin {

Recognition Recognizer::recognizeEnlarged(const Bitmap& image, int width, int height,
                                          double pixelsPerPoint) {
  std::optional<Bitmap> big = scaleBitmap(image, width, height);
  if (!big || image.width < 1) return recognize(image, pixelsPerPoint);
  return recognize(*big, pixelsPerPoint * big->width / image.width);
}

}  // namespace dunlin
