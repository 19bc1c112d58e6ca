// Text recognition: an image in, observations out.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "seam/bitmap.h"
#include "seam/geometry.h"

namespace dunlin {

struct Candidate {
  std::string text;
  double conf = 0;  // 0..1
};

// One observed line of text. `box` is normalised to the image (0..1) with its
// origin at the image's bottom-left corner, y upwards.
struct Observation {
  std::optional<Candidate> best;  // none: nothing readable was found there
  Rect box;
};

struct Recognition {
  std::optional<std::string> error;       // a description when recognition failed
  std::vector<Observation> observations;  // in reading order
};

// What a caller that reads an image in parts knows of the whole page, so that
// every part is read as the whole would be.
struct Reading {
  int pageLevel = -1;    // the page's grey level (0..255) on the whole; -1: measure this image
  int pageSegMode = -1;  // the engine's page segmentation mode; -1: its own
};

// When a recognition gives up before its end, with what is found so far
// dropped: once `budget` has passed since the call began (none when zero), or
// once `cancelled` is raised (nobody waits for the result any more).
struct RecognitionStop {
  std::chrono::milliseconds budget{0};
  std::shared_ptr<const std::atomic<bool>> cancelled;
};

// The errors of a recognition that gave up.
inline constexpr char recognitionTimeout[] = "recognition-timeout";
inline constexpr char recognitionCancelled[] = "abandoned";

// One recognition engine. Not safe for concurrent use: one thread at a time
// (a pool hands each engine to one capture at a time).
class Recognizer {
 public:
  virtual ~Recognizer() = default;
  // `pixelsPerPoint` is how many image pixels one window point covers (the
  // capture's pixel scale times any enlargement), for engines that care about
  // the source resolution.
  virtual Recognition recognize(const Bitmap& image, double pixelsPerPoint) = 0;

  // The same on `image` enlarged to `width` x `height` pixels with a
  // high-quality interpolation; on `image` as it is when the enlargement
  // cannot be made. `pixelsPerPoint` is that of `image`. This default
  // enlarges the colour image; an engine that reads only part of it (its
  // luminance, say) may enlarge just that, for the same result at a fraction
  // of the memory traffic.
  virtual Recognition recognizeEnlarged(const Bitmap& image, int width, int height,
                                        double pixelsPerPoint);

  // recognizeEnlarged with what is known of the page the image is part of.
  // This default ignores `reading`.
  virtual Recognition recognizeAs(const Bitmap& image, int width, int height, double pixelsPerPoint,
                                  const Reading& reading);

  // One region of a screenshot, `kind` its name ("msgs", "list", "side"),
  // `up` the enlargement its caller asks for. This default reads the region
  // enlarged by `up` (as it is when `up` is 1 or less, or the enlargement
  // would be too large); an engine may read each kind as it reads best.
  virtual Recognition recognizeRegion(const Bitmap& image, double pixelsPerPoint, double up,
                                      const std::string& kind);
  // The same where the caller has the colour areas of `image` (see
  // colourfulAreas) already; an engine that paints pictures over may use
  // them instead of finding them again. This default ignores them.
  virtual Recognition recognizeRegionWithAreas(const Bitmap& image, double pixelsPerPoint,
                                               double up, const std::string& kind,
                                               const std::vector<Rect>& colourAreas) {
    (void)colourAreas;
    return recognizeRegion(image, pixelsPerPoint, up, kind);
  }
  // Applies to every recognition from now on (engines are pooled: whoever
  // leases one sets its own). Engines that cannot stop early ignore it.
  void stopWhen(RecognitionStop stop) { stop_ = std::move(stop); }

 protected:
  RecognitionStop stop_;
};

// The size of `image` enlarged by `up`: none where no enlargement is asked
// for or it would be too large to make.
std::optional<std::pair<int, int>> enlargedSize(const Bitmap& image, double up);

}  // namespace dunlin
