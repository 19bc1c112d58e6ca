/*
 * Stands in for a desktop with fixed failures and empty values, and keeps no state but the path
 * given to makeNoDesktop. The remote backend also holds one of these and returns its answers when
 * a call gets no usable reply, so a changed value here shows there too.
 */
#include "backends/no_desktop.h"

#include <time.h>

namespace dunlin {
namespace {

class NoDesktop final : public Platform {
 public:
  explicit NoDesktop(std::optional<std::string> lookedAt) : lookedAt_(std::move(lookedAt)) {}
  std::optional<std::string> unreachableAt() override { return lookedAt_; }
  bool axTrusted() override { return false; }
  bool axTrustedWithPrompt() override { return false; }
  Element applicationElement(std::int32_t) override { return Element{}; }
  AxRead copyAttribute(const Element&, std::string_view) override {
    return {axerr::invalidElement, {}};
  }
  AxActions copyActionNames(const Element&) override { return {axerr::invalidElement, {}}; }
  std::int32_t performAction(const Element&, std::string_view) override {
    return axerr::invalidElement;
  }
  std::int32_t setAttribute(const Element&, std::string_view, const AxValue&) override {
    return axerr::invalidElement;
  }
  // Every element left fails, whatever is asked in between: all in one run.
  std::vector<SubtreeNode> copySubtree(SubtreeCursor& cursor, const SubtreeQuery& query) override {
    return copySubtreeByElement(*this, cursor, query);
  }
  std::vector<RunningApp> runningApplications(std::string_view) override { return {}; }
  std::optional<nlohmann::json> bundleInfo(const std::string&) override { return std::nullopt; }
  std::optional<std::string> frontmostBundleId() override { return std::nullopt; }
  std::optional<nlohmann::json> sessionDictionary() override { return std::nullopt; }
  // Zero reads as input a moment ago, not as a long idle time.
  double secondsSinceLastInput() override { return 0; }
  std::optional<nlohmann::json> onScreenWindowList() override { return std::nullopt; }
  void postKeyEvent(std::int32_t, std::uint16_t, bool, std::optional<std::uint64_t>) override {}
  bool screenCapturePreflight() override { return false; }
  bool screenCaptureRequest() override { return false; }
  ShareableContent shareableContent() override {
    // The error text lets a caller tell this empty window list from a desktop with no windows
    // open.
    return {"The user declined TCCs for application, window, display capture", {}};
  }
  double pixelScale(const ShareableWindow&) override { return 1; }
  Capture captureWindow(const ShareableWindow&, int, int) override {
    return {"no desktop to capture", {}};
  }
  void sleepMicros(std::uint32_t micros) override {
    // 2500000 micros become 2 s and 500000000 ns; the remainder keeps tv_nsec below the 1000000000
    // at which nanosleep fails.
    timespec ts{static_cast<time_t>(micros / 1000000), static_cast<long>(micros % 1000000) * 1000};
    // A signal ends nanosleep early with the time left written back to ts, so the next pass waits
    // only for the rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
  }

 private:
  std::optional<std::string> lookedAt_;
};

}  // namespace

std::unique_ptr<Platform> makeNoDesktop(std::optional<std::string> lookedAt) {
  return std::make_unique<NoDesktop>(std::move(lookedAt));
}

}  // namespace dunlin
