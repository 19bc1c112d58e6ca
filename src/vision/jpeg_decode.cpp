#include "vision/jpeg_decode.h"

#include "vision/image_limits.h"
#include "vision/jpeg_error.h"

namespace dunlin {
namespace {

// A progressive file may hold any number of scans, each a pass over the whole
// image; a few hundred is far beyond what encoders write.
constexpr int maxScans = 500;
void limitScans(j_common_ptr info) {
  auto* d = reinterpret_cast<j_decompress_ptr>(info);
  if (d->input_scan_number > maxScans) jpegJumpBack(info);
}

// Everything that lives across the setjmp: no destructor is ever skipped.
struct Decoder {
  jpeg_decompress_struct info{};
  JpegErrors err{};
  jpeg_progress_mgr progress{};
  Bitmap out;
  ~Decoder() { jpeg_destroy_decompress(&info); }
};

bool run(Decoder& d, std::span<const std::uint8_t> bytes) {
  d.info.err = jpegErrors(d.err);
  if (setjmp(d.err.back)) return false;
  jpeg_create_decompress(&d.info);
  d.progress.progress_monitor = limitScans;
  d.info.progress = &d.progress;
  jpeg_mem_src(&d.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) return false;
  if (!imageSizeAllowed(d.info.image_width, d.info.image_height)) return false;
  const J_COLOR_SPACE in = d.info.jpeg_color_space;
  if (in != JCS_GRAYSCALE && in != JCS_YCbCr && in != JCS_RGB) return false;
  d.info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&d.info);
  d.out = Bitmap(static_cast<int>(d.info.output_width), static_cast<int>(d.info.output_height));
  while (d.info.output_scanline < d.info.output_height) {
    JSAMPROW row = d.out.row(static_cast<int>(d.info.output_scanline));
    jpeg_read_scanlines(&d.info, &row, 1);
  }
  // A file cut short still "decodes": the library pads the missing rows and
  // only warns. Such a picture is not the one that was saved.
  if (d.err.warnings > 0) return false;
  jpeg_finish_decompress(&d.info);
  return d.err.warnings == 0;
}

}  // namespace

std::optional<Bitmap> decodeJpeg(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  Decoder d;
  if (!run(d, bytes)) return std::nullopt;
  return std::move(d.out);
}

}  // namespace dunlin
