// What the desktop-access and reception tests share: simulated desktops made
// from inline scenes, elements found by their tree path, the event log, and a
// desktop that counts what it was asked.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "seam/platform_wrapper.h"
#include "sim/desktop.h"

namespace dunlin::testing {

using nlohmann::json;

// A desktop on the virtual clock; a scene it refuses fails the test.
inline std::unique_ptr<sim::Desktop> simDesktop(const json& scene) {
  try {
    return sim::Desktop::fromScene(scene, sim::ClockKind::virtual_);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "scene refused: " << e.what();
    return sim::Desktop::fromScene(json::object(), sim::ClockKind::virtual_);
  }
}

// The workbench (pid 4242) with these windows.
inline json workbenchScene(const json& windows, json app = json::object()) {
  app["pid"] = 4242;
  app["windows"] = windows;
  return {{"apps", json::array({app})}};
}

// A window described element by element; `element` is the window element.
inline json rawWindow(json element) {
  if (!element.contains("role")) element["role"] = "AXWindow";
  return {{"kind", "raw"}, {"element", std::move(element)}};
}

// The scene of one raw window holding `children`.
inline json rawWindowScene(const json& children, json window = json::object()) {
  window["children"] = children;
  return workbenchScene(json::array({rawWindow(std::move(window))}));
}

// The element at a tree path ("win1/0/2"); a path that names nothing fails.
inline Element elementAt(sim::Desktop& d, const std::string& path) {
  json tree = d.control({{"op", "tree"}});
  for (const json& e : tree["elements"])
    if (e["path"] == path) return Element(e["token"].get<std::uint64_t>());
  ADD_FAILURE() << "no element at " << path;
  return Element();
}

// The tree path of an element, "" when it has none.
inline std::string pathOf(sim::Desktop& d, const Element& el) {
  json tree = d.control({{"op", "tree"}});
  for (const json& e : tree["elements"])
    if (e["token"] == el.token()) return e["path"].get<std::string>();
  return "";
}

// The event log since the last call, each event without its time stamp
// unless `withTime`.
inline std::vector<json> takeEvents(sim::Desktop& d, bool withTime = false) {
  json r = d.control({{"op", "events"}});
  d.control({{"op", "clear-events"}});
  std::vector<json> out;
  for (json e : r["events"]) {
    if (!withTime) e.erase("t");
    out.push_back(std::move(e));
  }
  return out;
}

// Counts what crosses the seam: every call is one round trip, and the names
// read (singly or batched) are kept per element.
class CountingDesktop : public PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;

  int calls = 0;
  std::vector<std::pair<std::uint64_t, std::string>> reads;  // element token, attribute
  std::vector<std::string> methods;

  void reset() {
    calls = 0;
    reads.clear();
    methods.clear();
  }
  int readsOf(const Element& el, const std::string& name) const {
    int n = 0;
    for (const auto& [token, attr] : reads) n += token == el.token() && attr == name;
    return n;
  }
  int readsNamed(const std::string& name) const {
    int n = 0;
    for (const auto& r : reads) n += r.second == name;
    return n;
  }

  bool axTrusted() override { return note("axTrusted", PlatformWrapper::axTrusted()); }
  bool axTrustedWithPrompt() override {
    return note("axTrustedWithPrompt", PlatformWrapper::axTrustedWithPrompt());
  }
  Element applicationElement(std::int32_t pid) override {
    return note("applicationElement", PlatformWrapper::applicationElement(pid));
  }
  AxRead copyAttribute(const Element& el, std::string_view name) override {
    reads.emplace_back(el.token(), std::string(name));
    return note("copyAttribute", PlatformWrapper::copyAttribute(el, name));
  }
  std::vector<AxRead> copyAttributes(const Element& el,
                                     std::span<const std::string_view> names) override {
    for (auto n : names) reads.emplace_back(el.token(), std::string(n));
    return note("copyAttributes", PlatformWrapper::copyAttributes(el, names));
  }
  AxActions copyActionNames(const Element& el) override {
    return note("copyActionNames", PlatformWrapper::copyActionNames(el));
  }
  std::int32_t performAction(const Element& el, std::string_view action) override {
    return note("performAction", PlatformWrapper::performAction(el, action));
  }
  std::int32_t setAttribute(const Element& el, std::string_view name,
                            const AxValue& value) override {
    return note("setAttribute", PlatformWrapper::setAttribute(el, name, value));
  }
  std::vector<RunningApp> runningApplications(std::string_view bundle) override {
    return note("runningApplications", PlatformWrapper::runningApplications(bundle));
  }
  std::optional<nlohmann::json> bundleInfo(const std::string& url) override {
    return note("bundleInfo", PlatformWrapper::bundleInfo(url));
  }
  std::optional<nlohmann::json> sessionDictionary() override {
    return note("sessionDictionary", PlatformWrapper::sessionDictionary());
  }
  double secondsSinceLastInput() override {
    return note("secondsSinceLastInput", PlatformWrapper::secondsSinceLastInput());
  }
  std::optional<nlohmann::json> onScreenWindowList() override {
    return note("onScreenWindowList", PlatformWrapper::onScreenWindowList());
  }
  void postKeyEvent(std::int32_t pid, std::uint16_t code, bool down,
                    std::optional<std::uint64_t> flags) override {
    note("postKeyEvent", 0);
    PlatformWrapper::postKeyEvent(pid, code, down, flags);
  }
  bool screenCapturePreflight() override {
    return note("screenCapturePreflight", PlatformWrapper::screenCapturePreflight());
  }
  bool screenCaptureRequest() override {
    return note("screenCaptureRequest", PlatformWrapper::screenCaptureRequest());
  }
  void sleepMicros(std::uint32_t micros) override {
    note("sleepMicros", 0);
    PlatformWrapper::sleepMicros(micros);
  }

 private:
  template <class T>
  T note(const char* method, T value) {
    ++calls;
    methods.emplace_back(method);
    return value;
  }
};

}  // namespace dunlin::testing
