/*
 * Makes a JPEG data URL from a bitmap: choose the size, resample only if it differs, encode, then
 * append the base64.
 */
#include "vision/jpeg_crop.h"

#include <algorithm>

#include "vision/base64.h"
#include "vision/image_scale.h"
#include "vision/jpeg_encode.h"

namespace dunlin {

std::pair<int, int> jpegCropSize(int width, int height, int maxSide) {
  const int m = std::max(width, height);
  if (maxSide >= m) return {width, height};
  const double f = static_cast<double>(maxSide) / m;
  // With maxSide 1000, 4000 x 2 has f = 0.25: the width becomes 1000, and the height 0.5 truncates
  // to 0 and is raised to 1. A maxSide of zero or less gives 1 x 1.
  const int w = std::max(1, static_cast<int>(width * f));
  const int h = std::max(1, static_cast<int>(f * height));
  return {w, h};
}

std::optional<std::string> jpegDataURL(const Bitmap& image, int maxSide) {
  if (image.empty()) return std::nullopt;
  const auto [w, h] = jpegCropSize(image.width, image.height, maxSide);
  std::optional<Bitmap> reduced;
  if (w != image.width || h != image.height) {
    reduced = scaleBitmap(image, w, h);
    if (!reduced) return std::nullopt;
  }
  std::optional<std::vector<std::uint8_t>> jpeg =
      encodeJpeg(reduced ? *reduced : image, jpegCropQuality);
  if (!jpeg) return std::nullopt;
  std::string url = "data:image/jpeg;base64,";
  url += base64(*jpeg);
  return url;
}

}  // namespace dunlin
