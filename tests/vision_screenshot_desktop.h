// A desktop for capture tests: the shareable windows and the screenshot are
// set by the test; a capture can be made to stall until the test lets it go.
// Every other operation answers as a machine with no desktop does.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "backends/no_desktop.h"
#include "seam/platform_wrapper.h"

namespace dunlin::testing {

// What the screenshot desktop stands on, made before the wrapper that
// forwards to it.
struct EmptyDesktop {
  std::unique_ptr<Platform> none = makeNoDesktop();
};

class ScreenshotDesktop : private EmptyDesktop, public PlatformWrapper {
 public:
  ScreenshotDesktop() : PlatformWrapper(*none) {}

  ShareableContent content;
  double scale = 2;
  Capture shot;  // returned by every capture that does not fail
  // Captures from this one on (counting from 1) wait until release().
  int stallFrom = 0;

  int captures() {
    std::lock_guard lock(mu_);
    return captures_;
  }
  void release() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

  bool screenCapturePreflight() override { return true; }
  bool screenCaptureRequest() override { return true; }
  void sleepMicros(std::uint32_t) override {}

  ShareableContent shareableContent() override { return content; }
  double pixelScale(const ShareableWindow&) override { return scale; }
  Capture captureWindow(const ShareableWindow&, int width, int height) override {
    std::unique_lock lock(mu_);
    const int n = ++captures_;
    askedWidth = width, askedHeight = height;
    if (stallFrom > 0 && n >= stallFrom) cv_.wait(lock, [&] { return released_; });
    return shot;
  }
  int askedWidth = 0, askedHeight = 0;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int captures_ = 0;
  bool released_ = false;
};

}  // namespace dunlin::testing
