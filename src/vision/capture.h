// One capture of the reception window and the reading of it.
#pragma once

#include <memory>

#include "seam/platform.h"
#include "vision/recognizer_pool.h"
#include "vision/screenshot_read.h"

namespace dunlin {

// Finds the reception window among the shareable windows, takes one
// screenshot of it at its pixel scale and reads it (readScreenshot). The
// error is the platform's description of a failed request or screenshot,
// "no-reception-window", "window-not-on-screen" or "window-has-no-size" (its
// frame at its pixel scale is less than a pixel, or beyond any picture, on a
// side); nothing was read then.
// Runs on a capture thread; touches nothing but its arguments.
CaptureResult captureReception(Platform& desktop, const CaptureRequest& request,
                               const std::shared_ptr<RecognizerPool>& pool);

}  // namespace dunlin
