// The desktop seam: every operation the system asks of the desktop it runs on.
//
// Above this interface lives all of the system's logic; below it stands one
// backend: the simulated workbench in-process (sim::Desktop), the remote
// simulator over a socket, or "no desktop". Nothing above the seam knows which.
//
// Common contract, unless a method says otherwise:
// - No method throws. Failures come back as error codes, empty results or
//   nullopt, exactly as documented per method.
// - Results are owned by the caller (plain values). Element handles share the
//   element; an operation on a vanished element fails like any other.
// - Accessibility, application and session methods are called from the thread
//   that runs commands, one at a time. The capture methods (shareableContent,
//   pixelScale, captureWindow) are called from capture threads: capture
//   methods may run concurrently with each other and with the command methods.
//   A capture abandoned after its caller's time-out goes on calling them while
//   the next capture calls them too, so a backend must allow any overlap of
//   capture calls, several at once included.
// - Every method returns within a bounded time; a backend that cannot reach
//   its desktop answers as if nothing were running and nothing trusted.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "seam/ax_value.h"
#include "seam/bitmap.h"
#include "seam/geometry.h"
#include "seam/subtree.h"

namespace dunlin {

// One running instance of an application.
struct RunningApp {
  std::int32_t pid = 0;
  bool active = false;                   // the frontmost application
  std::optional<std::string> bundleURL;  // where its bundle lies, if known
};

// A window as the screen-capture service lists it.
struct ShareableWindow {
  std::uint32_t windowId = 0;
  std::optional<std::string> bundleId;  // of the owning application; nullopt: no owner or none
  std::optional<std::string> title;
  bool onScreen = false;
  Rect frame;  // points, screen coordinates
};

struct ShareableContent {
  std::optional<std::string> error;  // the platform's description when the request failed
  std::vector<ShareableWindow> windows;
};

struct Capture {
  std::optional<std::string> error;  // the platform's description when the capture failed
  Bitmap image;
};

// Modifier mask bits of key events.
inline constexpr std::uint64_t kFlagCommand = 0x100000;

class Platform {
 public:
  virtual ~Platform() = default;

  // --- Accessibility ------------------------------------------------------

  // Whether this process may use the accessibility interface. The prompting
  // form also asks the user to grant it when it is missing; it returns the
  // state as of the call.
  virtual bool axTrusted() = 0;
  virtual bool axTrustedWithPrompt() = 0;

  // The application element of a process. Always an element; whether it
  // answers shows only when it is read.
  virtual Element applicationElement(std::int32_t pid) = 0;

  // Copy one attribute: err 0 with a value (possibly none) on success, a
  // non-zero code otherwise (the value is then none).
  virtual AxRead copyAttribute(const Element& el, std::string_view name) = 0;

  // Several attributes of one element in one round trip. The i-th result is
  // exactly what copyAttribute(el, names[i]) would give at that moment.
  virtual std::vector<AxRead> copyAttributes(const Element& el,
                                             std::span<const std::string_view> names) {
    std::vector<AxRead> out;
    out.reserve(names.size());
    for (auto n : names) out.push_back(copyAttribute(el, n));
    return out;
  }

  // The next run of a tree read (seam/subtree.h), advancing `cursor` past
  // the elements it read: at least one while any is left, empty when the
  // read is over. Each node holds exactly what copyAttributes(el, names)
  // would give for it at that point of an element-by-element walk, with the
  // same effects on the desktop, so that the two cannot be told apart; an
  // element that fails is a node whose reads fail. A backend behind a process
  // boundary reads a run of many in one round trip, within query's bounds and
  // up to its pauses. By default a run is one element: nothing is read ahead
  // of a visit, whatever the visitor asks meanwhile.
  virtual std::vector<SubtreeNode> copySubtree(SubtreeCursor& cursor, const SubtreeQuery& query) {
    return copySubtreeByElement(*this, cursor, query, 1);
  }

  // The names of the element's actions, in platform order.
  virtual AxActions copyActionNames(const Element& el) = 0;

  // Perform an action ("AXPress"); the platform's code.
  virtual std::int32_t performAction(const Element& el, std::string_view action) = 0;

  // Set an attribute ("AXValue", "AXFocused", "AXMain", "AXFocusedWindow"); the
  // platform's code.
  virtual std::int32_t setAttribute(const Element& el, std::string_view name,
                                    const AxValue& value) = 0;

  // --- Applications -------------------------------------------------------

  // Running instances with this bundle identifier, in platform order.
  virtual std::vector<RunningApp> runningApplications(std::string_view bundleId) = 0;

  // The information dictionary of the bundle at a location: a JSON object, or
  // nullopt when there is no bundle there or it has no dictionary.
  virtual std::optional<nlohmann::json> bundleInfo(const std::string& bundleURL) = 0;

  // The bundle identifier of the frontmost application; nullopt when there is
  // no frontmost application or it has no identifier.
  virtual std::optional<std::string> frontmostBundleId() = 0;

  // --- Session and window server ------------------------------------------

  // The current login session's dictionary, as the platform gives it (any JSON
  // value: callers check that it is an object), or nullopt when there is none.
  virtual std::optional<nlohmann::json> sessionDictionary() = 0;

  // Seconds since the last input event of any source of the session.
  virtual double secondsSinceLastInput() = 0;

  // The on-screen window list, front to back: the platform's value as JSON
  // (callers check that it is a list of objects with the keys "kCGWindowLayer"
  // and "kCGWindowOwnerName"), or nullopt when there is none.
  virtual std::optional<nlohmann::json> onScreenWindowList() = 0;

  // --- Keyboard -----------------------------------------------------------

  // Deliver one key-down or key-up event with a virtual key code to one
  // process, without activating it. `flags` replaces the event's modifier
  // mask; nullopt leaves the mask as a fresh event has it. Reports nothing.
  virtual void postKeyEvent(std::int32_t pid, std::uint16_t keyCode, bool keyDown,
                            std::optional<std::uint64_t> flags) = 0;

  // --- Screen capture -----------------------------------------------------

  virtual bool screenCapturePreflight() = 0;
  // Prompts the user where needed; whether capture is allowed now.
  virtual bool screenCaptureRequest() = 0;

  // Every window of the desktop, on screen or not (capture thread).
  virtual ShareableContent shareableContent() = 0;
  // Pixels per point of one window's own capture (capture thread).
  virtual double pixelScale(const ShareableWindow& window) = 0;
  // One image of that window alone, width x height pixels, no cursor, no
  // shadow (capture thread). May take long; the caller bounds its wait.
  virtual Capture captureWindow(const ShareableWindow& window, int width, int height) = 0;

  // --- Time ---------------------------------------------------------------

  // Block the calling thread. A backend with a virtual clock advances it and
  // lets whatever falls due in the meantime happen.
  virtual void sleepMicros(std::uint32_t micros) = 0;

  // Where the desktop was looked for, when this backend stands in for one
  // that could not be reached there; nullopt for a desktop that answers.
  virtual std::optional<std::string> unreachableAt() { return std::nullopt; }

  // Microseconds on the clock that sleepMicros advances, from any fixed
  // start; never goes back. By default the process's steady clock.
  virtual std::uint64_t clockMicros() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  }
};

}  // namespace dunlin
