// Text recognition of regions of the reception window, with colour blocks and
// JPEG crops from the same screenshot.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "seam/platform.h"
#include "vision/recognizer_pool.h"
#include "vision/screenshot_read.h"

namespace dunlin {

#ifndef DUNLIN_CAPTURE_WAIT_MS
#define DUNLIN_CAPTURE_WAIT_MS 10000
#endif
// 10 s in every build users run; see DUNLIN_CAPTURE_WAIT_MS in CMakeLists.txt.
inline constexpr std::chrono::milliseconds captureWaitLimit{DUNLIN_CAPTURE_WAIT_MS};

struct OcrResult {
  RegionLines lines;  // every region when there is no error; else those done before it
  std::optional<std::string> error;
  // What the screenshot gave before any error (none before it was taken):
  std::vector<Rect> blocks;        // of "msgs", window points
  std::vector<std::string> crops;  // one data URL or "" per requested crop
};

// What a capture gives back when it ends, however late; run on its thread.
using CaptureRelease = std::function<void()>;

// The capture lock as the run mode holds it, asked on the calling thread
// before each capture: what the capture must release when it ends (empty when
// nothing is held for this capture alone), or nothing when the lock is busy.
// It throws CaptureLockFailure when the lock could not even be tried; the
// capture's error is then its `why`.
using CaptureLockPolicy = std::function<std::optional<CaptureRelease>()>;
struct CaptureLockFailure {
  std::string why;
};

// Takes the capture lock through `takeLock`, captures the reception window
// once on a thread of its own and waits for it at most `limit`. Regions are
// read by engines of `pool` (none when it is null). A capture that outlives
// the wait is abandoned: it keeps its own results, engines and lock, does no
// more work once its current step ends, and nothing of it reaches a later
// call. Errors: "capture-busy", "capture-lock-failed: ...", "capture-timeout",
// "capture-stalled" (capturesAtWorkKept captures are still at work),
// "no-reception-window", "window-not-on-screen", or the platform's or
// recognizer's description.
// Never throws. `desktop` must outlive every capture, abandoned ones included
// (the entry point's desktop lives until the process ends). `alsoRead` reads
// the same screenshot further (see AlsoRead).
OcrResult ocr(Platform& desktop, const std::shared_ptr<RecognizerPool>& pool,
              const CaptureLockPolicy& takeLock, const Regions& regions, double up,
              const std::vector<Rect>& crops, std::chrono::milliseconds limit = captureWaitLimit,
              AlsoRead alsoRead = nullptr);

}  // namespace dunlin
