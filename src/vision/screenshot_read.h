// Reading one screenshot of the reception window: crops, colour blocks of the
// message region, and the text of every region.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "seam/bitmap.h"
#include "seam/geometry.h"
#include "vision/line.h"
#include "vision/recognizer_pool.h"

namespace dunlin {

// Region name to rectangle in window points. "msgs" also yields colour blocks.
using Regions = std::map<std::string, Rect>;
using RegionLines = std::map<std::string, std::vector<Line>>;

struct CaptureResult;

// A further reading of the same screenshot (`scale` pixels per point), given
// what was read of it: run on the capture thread, it keeps what it finds in
// state of its own, which its caller reads only after a successful wait.
using AlsoRead = std::function<void(const Bitmap& image, double scale, const CaptureResult& read,
                                    const std::shared_ptr<RecognizerPool>& pool)>;

struct CaptureRequest {
  Regions regions;
  double up = 1;  // enlargement before recognition when above 1
  std::vector<Rect> crops;
  // Set once nobody waits for the result any more: what is still undone is
  // left undone, since nothing of it would be read.
  std::shared_ptr<const std::atomic<bool>> abandoned = nullptr;
  AlsoRead alsoRead = nullptr;  // run last, when nothing before it failed
};

struct CaptureResult {
  RegionLines lines;
  std::optional<std::string> error;
  std::vector<Rect> blocks;        // window points
  std::vector<std::string> crops;  // one data URL or "" per requested crop
};

inline constexpr int cropMaxSide = 768;

// Everything of one capture after the screenshot. `scale` is pixels per
// point. Regions are recognised in parallel, one engine of `pool` each; the
// outcome is as if they had been done one after another in map order: at the
// first region whose recognition fails, that region and all after it get no
// entry, its error is returned, and the blocks count only if "msgs" came
// before or is that region. An abandoned request stops before its next crop
// or its recognition, or within the recognition under way, with the error
// "abandoned".
CaptureResult readScreenshot(const Bitmap& image, double scale, const CaptureRequest& request,
                             const std::shared_ptr<RecognizerPool>& pool);

}  // namespace dunlin
