#include "vision/jpeg_decode.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "vision/image_limits.h"

namespace dunlin {
namespace {

// libjpeg's default error handler ends the process; ours jumps back here.
struct ErrorJump {
  jpeg_error_mgr mgr;
  std::jmp_buf back;
};

void jumpBack(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->back, 1); }
// A warning means corrupt data: a file cut short (the library pads the missing
// rows), or scans that code the same coefficients again. Such a picture is not
// the one that was saved, so it is refused at once rather than decoded to its
// end (a file of repeated scans would cost every scan's pass over the image).
void refuseOnWarning(j_common_ptr info, int level) {
  if (level < 0) jumpBack(info);
}
void quietOutput(j_common_ptr) {}

// A progressive file may hold any number of scans, each a pass over the whole
// image. Encoders write about ten; the scans a file may hold shrink with its
// size, so that decoding costs at most some 10^9 pixel passes (a legal
// 40-million-pixel file still gets 25 scans, a small one the 500 of the cap).
constexpr std::int64_t pixelScanBudget = 1'000'000'000;
constexpr std::int64_t minScans = 25, maxScans = 500;
std::int64_t scansAllowed(std::int64_t pixels) {
  return std::clamp(pixelScanBudget / std::max<std::int64_t>(pixels, 1), minScans, maxScans);
}
void limitScans(j_common_ptr info) {
  auto* d = reinterpret_cast<j_decompress_ptr>(info);
  const std::int64_t pixels = static_cast<std::int64_t>(d->image_width) * d->image_height;
  if (d->input_scan_number > scansAllowed(pixels)) jumpBack(info);
}

// Everything that lives across the setjmp: no destructor is ever skipped.
struct Decoder {
  jpeg_decompress_struct info{};
  ErrorJump err{};
  jpeg_progress_mgr progress{};
  Bitmap out;
  ~Decoder() { jpeg_destroy_decompress(&info); }
};

bool run(Decoder& d, std::span<const std::uint8_t> bytes) {
  d.info.err = jpeg_std_error(&d.err.mgr);
  d.err.mgr.error_exit = jumpBack;
  d.err.mgr.emit_message = refuseOnWarning;
  d.err.mgr.output_message = quietOutput;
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
  jpeg_finish_decompress(&d.info);
  return true;
}

}  // namespace

std::optional<Bitmap> decodeJpeg(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  Decoder d;
  if (!run(d, bytes)) return std::nullopt;
  return std::move(d.out);
}

}  // namespace dunlin
