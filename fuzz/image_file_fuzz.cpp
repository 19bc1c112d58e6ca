// Image files as blocks-file reads them: any bytes decode to a picture within
// the image limits, with colour premultiplied by alpha, or to nothing; and the
// message area of whatever decodes can be cut and searched for colour blocks.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "vision/color_blocks.h"
#include "vision/image_cut.h"
#include "vision/image_file.h"
#include "vision/image_limits.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<dunlin::Bitmap> image = dunlin::decodeImage(std::span(data, size));
  if (!image) return 0;
  const int w = image->width, h = image->height;
  check(dunlin::imageSizeAllowed(w, h));
  check(image->rgba.size() == static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < image->rgba.size(); i += 4) {
    const std::uint8_t* p = image->rgba.data() + i;
    check(p[0] <= p[3] && p[1] <= p[3] && p[2] <= p[3]);
  }

  // A message area given in points at one and at two pixels per point, part
  // of it beyond the picture, as a caller's "msgBox" may be.
  for (double scale : {1.0, 2.0}) {
    const double x = (size % 7) * 3.0, y = (size % 5) * 4.0;
    std::optional<dunlin::Bitmap> cut =
        dunlin::cutBitmap(*image, {x * scale, y * scale, w * 1.0, h * 1.0});
    if (!cut) continue;
    check(cut->width >= 1 && cut->width <= w && cut->height >= 1 && cut->height <= h);
    for (const dunlin::Rect& b : dunlin::colorBlocks(*cut, scale, x, y)) {
      check(b.width > 0 && b.height > 0);
      check(b.x >= x && b.y >= y);
      check(b.x + b.width <= x + cut->width / scale + 1e-6);
      check(b.y + b.height <= y + cut->height / scale + 1e-6);
    }
  }
  return 0;
}
