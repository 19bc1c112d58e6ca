// A Platform that forwards every call to another one, so that a test double
// or a fault injector overrides just the calls it changes. copySubtree is the
// exception: it keeps the seam's default, one element per run read through
// this wrapper's own copyAttributes (and faults). A wrapper that changes no
// reads may forward it to keep the target's runs.
#pragma once

#include "seam/platform.h"

namespace dunlin {

class PlatformWrapper : public Platform {
 public:
  explicit PlatformWrapper(Platform& target) : target_(target) {}
  Platform& target() { return target_; }

  bool axTrusted() override { return target_.axTrusted(); }
  bool axTrustedWithPrompt() override { return target_.axTrustedWithPrompt(); }
  Element applicationElement(std::int32_t pid) override { return target_.applicationElement(pid); }
  AxRead copyAttribute(const Element& el, std::string_view name) override {
    return target_.copyAttribute(el, name);
  }
  std::vector<AxRead> copyAttributes(const Element& el,
                                     std::span<const std::string_view> names) override {
    return target_.copyAttributes(el, names);
  }
  AxActions copyActionNames(const Element& el) override { return target_.copyActionNames(el); }
  std::int32_t performAction(const Element& el, std::string_view action) override {
    return target_.performAction(el, action);
  }
  std::int32_t setAttribute(const Element& el, std::string_view name,
                            const AxValue& value) override {
    return target_.setAttribute(el, name, value);
  }
  std::vector<RunningApp> runningApplications(std::string_view bundle) override {
    return target_.runningApplications(bundle);
  }
  std::optional<nlohmann::json> bundleInfo(const std::string& url) override {
    return target_.bundleInfo(url);
  }
  std::optional<std::string> frontmostBundleId() override { return target_.frontmostBundleId(); }
  std::optional<nlohmann::json> sessionDictionary() override { return target_.sessionDictionary(); }
  double secondsSinceLastInput() override { return target_.secondsSinceLastInput(); }
  std::optional<nlohmann::json> onScreenWindowList() override {
    return target_.onScreenWindowList();
  }
  void postKeyEvent(std::int32_t pid, std::uint16_t code, bool down,
                    std::optional<std::uint64_t> flags) override {
    target_.postKeyEvent(pid, code, down, flags);
  }
  bool screenCapturePreflight() override { return target_.screenCapturePreflight(); }
  bool screenCaptureRequest() override { return target_.screenCaptureRequest(); }
  ShareableContent shareableContent() override { return target_.shareableContent(); }
  double pixelScale(const ShareableWindow& w) override { return target_.pixelScale(w); }
  Capture captureWindow(const ShareableWindow& w, int width, int height) override {
    return target_.captureWindow(w, width, height);
  }
  void sleepMicros(std::uint32_t micros) override { target_.sleepMicros(micros); }
  std::uint64_t clockMicros() override { return target_.clockMicros(); }
  std::optional<std::string> unreachableAt() override { return target_.unreachableAt(); }

 private:
  Platform& target_;
};

}  // namespace dunlin
