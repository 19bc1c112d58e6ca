// A desktop for capture tests: the shareable windows and the screenshot are
// set by the test; a capture can be made to stall until the test lets it go.
// Every other operation answers as an empty desktop would.
#pragma once

#include <condition_variable>
#include <mutex>

#include "seam/platform.h"

namespace dunlin::testing {

class ScreenshotDesktop : public Platform {
 public:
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

  bool axTrusted() override { return false; }
  bool axTrustedWithPrompt() override { return false; }
  Element applicationElement(std::int32_t) override { return Element(); }
  AxRead copyAttribute(const Element&, std::string_view) override { return {}; }
  AxActions copyActionNames(const Element&) override { return {}; }
  std::int32_t performAction(const Element&, std::string_view) override { return -1; }
  std::int32_t setAttribute(const Element&, std::string_view, const AxValue&) override {
    return -1;
  }
  std::vector<RunningApp> runningApplications(std::string_view) override { return {}; }
  std::optional<nlohmann::json> bundleInfo(const std::string&) override { return std::nullopt; }
  std::optional<std::string> frontmostBundleId() override { return std::nullopt; }
  std::optional<nlohmann::json> sessionDictionary() override { return std::nullopt; }
  double secondsSinceLastInput() override { return 0; }
  std::optional<nlohmann::json> onScreenWindowList() override { return std::nullopt; }
  void postKeyEvent(std::int32_t, std::uint16_t, bool, std::optional<std::uint64_t>) override {}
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
