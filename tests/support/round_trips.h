// Every call through a desktop that crosses to it, counted: one round trip
// each where the desktop is another process. With `runs`, a run of a tree
// read goes through to the desktop as one call; without, it is read element
// by element through this wrapper (the seam's default), each visit before
// the next read, as the walk read before runs. Captures may count from a
// thread of their own.
#pragma once

#include <atomic>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "seam/platform_wrapper.h"

namespace dunlin::testing {

class RoundTrips : public PlatformWrapper {
 public:
  RoundTrips(Platform& target, bool runs) : PlatformWrapper(target), runs_(runs) {}

  std::atomic<long> reads = 0;    // attribute reads, action names, runs of a tree read
  std::atomic<long> changes = 0;  // presses and attribute writes
  std::atomic<long> others = 0;   // trust, applications, session, windows, keys, capture

  // The calls on elements: those a slow workbench makes slow.
  long elementCalls() const { return reads + changes; }
  long calls() const { return reads + changes + others; }

  AxRead copyAttribute(const Element& el, std::string_view n) override {
    return ++reads, PlatformWrapper::copyAttribute(el, n);
  }
  std::vector<AxRead> copyAttributes(const Element& el,
                                     std::span<const std::string_view> names) override {
    return ++reads, PlatformWrapper::copyAttributes(el, names);
  }
  AxActions copyActionNames(const Element& el) override {
    return ++reads, PlatformWrapper::copyActionNames(el);
  }
  std::vector<SubtreeNode> copySubtree(SubtreeCursor& cursor, const SubtreeQuery& query) override {
    if (!runs_) return PlatformWrapper::copySubtree(cursor, query);
    return ++reads, target().copySubtree(cursor, query);
  }

  std::int32_t performAction(const Element& el, std::string_view action) override {
    return ++changes, PlatformWrapper::performAction(el, action);
  }
  std::int32_t setAttribute(const Element& el, std::string_view name,
                            const AxValue& value) override {
    return ++changes, PlatformWrapper::setAttribute(el, name, value);
  }

  bool axTrusted() override { return ++others, PlatformWrapper::axTrusted(); }
  bool axTrustedWithPrompt() override { return ++others, PlatformWrapper::axTrustedWithPrompt(); }
  Element applicationElement(std::int32_t pid) override {
    return ++others, PlatformWrapper::applicationElement(pid);
  }
  std::vector<RunningApp> runningApplications(std::string_view bundle) override {
    return ++others, PlatformWrapper::runningApplications(bundle);
  }
  std::optional<nlohmann::json> bundleInfo(const std::string& url) override {
    return ++others, PlatformWrapper::bundleInfo(url);
  }
  std::optional<std::string> frontmostBundleId() override {
    return ++others, PlatformWrapper::frontmostBundleId();
  }
  std::optional<nlohmann::json> sessionDictionary() override {
    return ++others, PlatformWrapper::sessionDictionary();
  }
  double secondsSinceLastInput() override {
    return ++others, PlatformWrapper::secondsSinceLastInput();
  }
  std::optional<nlohmann::json> onScreenWindowList() override {
    return ++others, PlatformWrapper::onScreenWindowList();
  }
  void postKeyEvent(std::int32_t pid, std::uint16_t code, bool down,
                    std::optional<std::uint64_t> flags) override {
    ++others;
    PlatformWrapper::postKeyEvent(pid, code, down, flags);
  }
  bool screenCapturePreflight() override {
    return ++others, PlatformWrapper::screenCapturePreflight();
  }
  bool screenCaptureRequest() override { return ++others, PlatformWrapper::screenCaptureRequest(); }
  ShareableContent shareableContent() override {
    return ++others, PlatformWrapper::shareableContent();
  }
  double pixelScale(const ShareableWindow& w) override {
    return ++others, PlatformWrapper::pixelScale(w);
  }
  Capture captureWindow(const ShareableWindow& w, int width, int height) override {
    return ++others, PlatformWrapper::captureWindow(w, width, height);
  }

 private:
  bool runs_;
};

}  // namespace dunlin::testing
