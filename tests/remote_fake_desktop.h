// A small desktop for the socket tests: one application with a handful of
// elements whose attributes hold every kind of value, a recorded event log,
// and gates that hold a read or a capture until the test lets it go.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "seam/platform.h"

namespace dunlin::testing {

// Held calls wait here until opened (or the gate is destroyed).
class Gate {
 public:
  void close();
  void open();
  // Waits while closed; returns at once when open.
  void pass();
  // How many callers wait at this moment.
  int waiting();
  ~Gate() { open(); }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool closed_ = false;
  int waiting_ = 0;
};

class FakeDesktop final : public Platform {
 public:
  static constexpr std::int32_t pid = 4242;
  static constexpr const char* bundleId = "com.example.workbench";
  static constexpr const char* bundleURL = "/Applications/Workbench.app";
  enum Token : std::uint64_t { app = 1, window = 2, input = 3, button = 4, menuBar = 5 };

  FakeDesktop();

  Gate readGate;     // holds copyAttribute and copyAttributes
  Gate captureGate;  // holds captureWindow

  // What happened: writes, presses, keys, sleeps, in order.
  nlohmann::json events();
  // The control channel: {"op":"events"}, {"op":"captureError","text":T|null}.
  nlohmann::json control(const nlohmann::json& request);

  bool axTrusted() override { return true; }
  bool axTrustedWithPrompt() override { return true; }
  Element applicationElement(std::int32_t pid) override;
  AxRead copyAttribute(const Element& el, std::string_view name) override;
  std::vector<AxRead> copyAttributes(const Element& el,
                                     std::span<const std::string_view> names) override;
  AxActions copyActionNames(const Element& el) override;
  std::int32_t performAction(const Element& el, std::string_view action) override;
  std::int32_t setAttribute(const Element& el, std::string_view name,
                            const AxValue& value) override;
  std::vector<RunningApp> runningApplications(std::string_view bundleId) override;
  std::optional<nlohmann::json> bundleInfo(const std::string& url) override;
  std::optional<std::string> frontmostBundleId() override { return bundleId; }
  std::optional<nlohmann::json> sessionDictionary() override;
  double secondsSinceLastInput() override { return 12.25; }
  std::optional<nlohmann::json> onScreenWindowList() override;
  void postKeyEvent(std::int32_t pid, std::uint16_t keyCode, bool keyDown,
                    std::optional<std::uint64_t> flags) override;
  bool screenCapturePreflight() override { return true; }
  bool screenCaptureRequest() override { return true; }
  ShareableContent shareableContent() override;
  double pixelScale(const ShareableWindow& window) override;
  Capture captureWindow(const ShareableWindow& window, int width, int height) override;
  void sleepMicros(std::uint32_t micros) override;

 private:
  AxRead readLocked(std::uint64_t token, std::string_view name);

  std::mutex m_;
  std::map<std::uint64_t, std::map<std::string, AxRead, std::less<>>> attrs_;
  std::map<std::uint64_t, std::vector<std::string>> actions_;
  nlohmann::json events_ = nlohmann::json::array();
  std::optional<std::string> captureError_;
};

// The pixels FakeDesktop draws for a capture of that size.
Bitmap fakePattern(int width, int height);

}  // namespace dunlin::testing
