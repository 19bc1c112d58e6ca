#include "vision/png_decode.h"

#include <png.h>

#include "vision/image_limits.h"

namespace dunlin {
namespace {

// libpng's simplified reader keeps its error recovery inside the library and
// answers 0 on failure; this frees its state on every path.
struct Reader {
  png_image image{};
  Reader() { image.version = PNG_IMAGE_VERSION; }
  ~Reader() { png_image_free(&image); }
};

}  // namespace

std::optional<Bitmap> decodePng(std::span<const std::uint8_t> bytes) {
  Reader r;
  if (!png_image_begin_read_from_memory(&r.image, bytes.data(), bytes.size())) return std::nullopt;
  if (!imageSizeAllowed(r.image.width, r.image.height)) return std::nullopt;
  r.image.format = PNG_FORMAT_RGBA;
  Bitmap out(static_cast<int>(r.image.width), static_cast<int>(r.image.height));
  if (!png_image_finish_read(&r.image, nullptr, out.rgba.data(), 0, nullptr)) return std::nullopt;
  for (std::size_t i = 0; i < out.rgba.size(); i += 4) {
    const unsigned a = out.rgba[i + 3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c)
      out.rgba[i + c] = static_cast<std::uint8_t>((out.rgba[i + c] * a + 127) / 255);
  }
  return out;
}

}  // namespace dunlin
