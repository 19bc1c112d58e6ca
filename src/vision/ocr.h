// Text recognition of regions of the reception window, with colour blocks and
// JPEG crops from the same screenshot.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "host/state.h"
#include "seam/platform.h"
#include "vision/screenshot_read.h"

namespace dunlin {

inline constexpr std::chrono::milliseconds captureWaitLimit{10'000};

struct OcrResult {
  RegionLines lines;  // every region when there is no error; else those done before it
  std::optional<std::string> error;
};

// Takes the capture lock as the run mode asks, captures the reception window
// once on a thread of its own and waits for it at most `limit`. On return,
// state.lastCrops and state.lastBlocks hold this call's crops and blocks
// (empty after "capture-busy" or "capture-timeout"). A capture that outlives
// the wait is abandoned: it keeps its own results, engines and lock, does no
// more work once its current step ends, and nothing of it reaches `state` or
// a later call. Errors: "capture-busy",
// "capture-timeout", "no-reception-window", "window-not-on-screen", or the
// platform's or recognizer's description. Never throws. Uses (and makes, when
// missing) state.recognizers. `desktop` must outlive every capture, abandoned
// ones included (the entry point's desktop lives until the process ends).
// `alsoRead` reads the same screenshot further (see AlsoRead).
OcrResult ocr(Platform& desktop, State& state, const Regions& regions, double up,
              const std::vector<Rect>& crops, std::chrono::milliseconds limit = captureWaitLimit,
              AlsoRead alsoRead = nullptr);

}  // namespace dunlin
