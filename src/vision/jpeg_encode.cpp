/*
 * Compresses a bitmap to a JPEG in memory. encodeJpeg checks its input, run drives libjpeg through
 * its fixed order of calls, and Encoder owns the compressor and the output buffer. A fatal library
 * error jumps back into run, which returns false, and Encoder's destructor then releases both.
 */
#include "vision/jpeg_encode.h"

#include <cstdlib>

#include "vision/jpeg_error.h"

namespace dunlin {
namespace {

// Everything whose lifetime spans the setjmp lives here, so that no C++
// object with a destructor is skipped by the jump.
struct Encoder {
  // Zeroed, so destroying it is harmless even if creation failed early.
  jpeg_compress_struct info{};
  JpegErrors err{};
  // libjpeg allocates this with malloc and may replace it as the output grows, hence std::free.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  ~Encoder() {
    jpeg_destroy_compress(&info);
    std::free(buffer);
  }
};

bool run(Encoder& e, const Bitmap& image, int quality) {
  // The handler and the jump target come before creation, which can itself fail.
  e.info.err = jpegErrors(e.err);
  if (setjmp(e.err.back)) return false;
  jpeg_create_compress(&e.info);
  jpeg_mem_dest(&e.info, &e.buffer, &e.size);
  e.info.image_width = static_cast<JDIMENSION>(image.width);
  e.info.image_height = static_cast<JDIMENSION>(image.height);
  e.info.input_components = 4;
  e.info.in_color_space = JCS_EXT_RGBX;  // the fourth byte (alpha) is skipped
  // The defaults depend on the input colour space set above, and would overwrite a quality set
  // earlier.
  jpeg_set_defaults(&e.info);
  jpeg_set_quality(&e.info, quality, TRUE);
  jpeg_start_compress(&e.info, TRUE);
  while (e.info.next_scanline < e.info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.row(static_cast<int>(e.info.next_scanline)));
    jpeg_write_scanlines(&e.info, &row, 1);
  }
  // Flushes the remaining output and brings buffer and size up to date.
  jpeg_finish_compress(&e.info);
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encodeJpeg(const Bitmap& image, int quality) {
  if (image.empty() || quality < 1 || quality > 100) return std::nullopt;
  if (image.rgba.size() < static_cast<std::size_t>(image.width) * image.height * 4)
    return std::nullopt;
  Encoder e;
  if (!run(e, image, quality) || e.buffer == nullptr) return std::nullopt;
  return std::vector<std::uint8_t>(e.buffer, e.buffer + e.size);
}

}  // namespace dunlin
