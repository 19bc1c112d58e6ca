// colorBlocks on a 2400 x 1600 pixel message region (scale 2) beside one
// plain pass over the same buffer, and a 768-pixel JPEG crop at quality 0.85
// beside the encoder alone on an image already that size.
//
//   build/bench/bench_vision_blocks [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

#include "figure.h"
#include "vision/color_blocks.h"
#include "vision/jpeg_crop.h"
#include "vision/jpeg_encode.h"

using namespace dunlin;
using Clock = std::chrono::steady_clock;

namespace {

// Times each call of f separately and returns the middle time, which one slow run hardly moves.
// runs must be at least 1. With an even count it takes the upper of the two middle values: for 200
// runs, index 100 of the sorted times.
template <class F>
double medianMs(int runs, F&& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// A chat page: light background, grey text-like strokes, and a few photos.
Bitmap messageRegion(int w, int h) {
  Bitmap b(w, h);
  std::uint32_t seed = 12345;
  // Unsigned arithmetic wraps around, and the fixed starting value gives the same noise in every
  // run, so timings compare the same picture.
  auto rnd = [&] { return seed = seed * 1664525 + 1013904223; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = b.row(y) + x * 4;
      // Bands of 40 rows alternate between strokes and plain background. In a stroke band 3 of
      // every 11 neighbouring pixels are dark: in row 0, x = 0, 5 and 8.
      const bool stroke = (y / 40) % 2 == 0 && (x * 7 + y * 3) % 11 < 3;
      const std::uint8_t v = stroke ? 60 : 245;
      p[0] = p[1] = p[2] = v, p[3] = 255;
    }
  for (int k = 0; k < 4; ++k) {
    const int x0 = 300 + k * 500, y0 = 200 + k * 300;
    // The photos are clipped to the image, so smaller images hold fewer: 2400 x 1600 shows all
    // four, 1600 x 1200 two and part of a third, 768 x 576 only the first.
    for (int y = y0; y < std::min(h, y0 + 360); ++y)
      for (int x = x0; x < std::min(w, x0 + 360); ++x) {
        std::uint8_t* p = b.row(y) + x * 4;
        const std::uint32_t r = rnd();
        p[0] = std::uint8_t(r), p[1] = std::uint8_t(r >> 8), p[2] = std::uint8_t(r >> 16);
      }
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  const Bitmap region = messageRegion(2400, 1600);

  // Writing the sum to a volatile keeps the compiler from removing the pass as unused work.
  volatile std::uint64_t sink = 0;
  const double pass = medianMs(runs, [&] {
    std::uint64_t s = 0;
    // Reads two pixels at a time, so the buffer size must be a multiple of 8; memcpy avoids
    // alignment and aliasing trouble.
    for (std::size_t i = 0; i < region.rgba.size(); i += 8) {
      std::uint64_t v;
      std::memcpy(&v, region.rgba.data() + i, 8);
      s += v;
    }
    sink = sink + s;
  });
  std::size_t found = 0;
  const double blocks = medianMs(runs, [&] { found = colorBlocks(region, 2, 0, 0).size(); });
  std::printf(
      "colorBlocks 2400x1600 @2x: %.2f ms median of %d (%zu blocks); one pass over the "
      "buffer: %.2f ms\n",
      blocks, runs, found, pass);
  dunlin::bench::report({"colorBlocks on a 2400x1600-pixel region, median", blocks, "ms",
                         "one pass over the buffer", pass, "<3"});

  const Bitmap crop = messageRegion(1600, 1200);
  std::size_t bytes = 0;
  // The + 1 keeps at least one run when runs is below 4; the default of 200 gives 51.
  const double url = medianMs(runs / 4 + 1, [&] { bytes = jpegDataURL(crop, 768)->size(); });
  const Bitmap small = messageRegion(768, 576);
  const double encodeOnly =
      medianMs(runs / 4 + 1, [&] { (void)encodeJpeg(small, jpegCropQuality); });
  // Same image as encodeOnly, so the difference is what the data URL adds to the encoding.
  const double urlSmall = medianMs(runs / 4 + 1, [&] { (void)jpegDataURL(small, 768); });
  std::printf(
      "jpegDataURL 1600x1200 -> 768x576: %.2f ms (%zu characters); 768x576 as it is: "
      "%.2f ms; the encoder alone at 768x576: %.2f ms\n",
      url, bytes, urlSmall, encodeOnly);
  dunlin::bench::report({"768-pixel JPEG crop data URL at quality 0.85, median", urlSmall, "ms",
                         "the encoder alone on that image", encodeOnly, "<3"});
  dunlin::bench::report({"JPEG crop data URL of 1600x1200 reduced to 768, median", url, "ms",
                         "the encoder alone at 768x576", encodeOnly, ""});
}
