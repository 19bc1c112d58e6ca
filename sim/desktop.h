// The simulated desktop: the workbench application and the desktop services
// around it, behind the same seam as a real desktop.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "seam/platform.h"

namespace dunlin::sim {

// A scene that cannot be loaded; `path` is the JSON pointer of the fault,
// such as "/apps/0/windows/1/frame".
struct SceneError : std::runtime_error {
  SceneError(std::string where, const std::string& what)
      : std::runtime_error(where + ": " + what), path(std::move(where)) {}
  std::string path;
};

enum class ClockKind {
  virtual_,  // time moves only by sleepMicros (tests)
  real,      // the wall clock (the server)
};

// A served desktop that hands out its pictures instead of copies of them.
class CaptureSharing {
 public:
  // captureWindow's picture, shared with the frame the desktop keeps for the
  // next capture instead of copied (at the window's own size): for a server,
  // which only sends it. Read-only; null with the error.
  struct SharedCapture {
    std::optional<std::string> error;
    std::shared_ptr<const Bitmap> image;
  };
  virtual SharedCapture captureShared(const ShareableWindow& window, int width, int height) = 0;

 protected:
  ~CaptureSharing() = default;
};

class Desktop : public Platform, public CaptureSharing {
 public:
  // Throws SceneError for a malformed scene.
  static std::unique_ptr<Desktop> fromScene(const nlohmann::json& scene, ClockKind clock);

  // The control channel: change the scene while it runs, read back what
  // happened. Requests and replies are JSON objects (see docs/simulator.md);
  // a bad request gives {"ok":false,"error":...}, never throws.
  virtual nlohmann::json control(const nlohmann::json& request) = 0;

  // Seconds on this desktop's clock since the scene was loaded.
  virtual double now() = 0;
};

// The embedded default scene: a realistic workbench.
const nlohmann::json& defaultScene();

}  // namespace dunlin::sim
