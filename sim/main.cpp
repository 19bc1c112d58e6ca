// dunlin-sim: the simulated workbench, served on a Unix socket.
#include <memory>
#include <stdexcept>
#include <string>

#include "base/std_streams.h"
#include "seam/platform_wrapper.h"
#include "sim/desktop.h"
#include "sim/server_main.h"

int main(int argc, char** argv) {
  using namespace dunlin::sim;
  dunlin::openMissingStdStreams();
  return runSimulator({argv + 1, argv + argc}, [](const nlohmann::json* scene, bool virtualClock) {
    std::shared_ptr<Desktop> desktop;
    try {
      desktop = Desktop::fromScene(scene ? *scene : defaultScene(),
                                   virtualClock ? ClockKind::virtual_ : ClockKind::real);
    } catch (const SceneError& e) {
      if (!e.path.empty()) throw;
      // The scene as a whole is at fault: say so rather than name an empty place.
      std::string what = e.what();
      throw std::runtime_error("the top level" + what);  // what() is ": ..." here
    }
    ControlFn control = [desktop](const nlohmann::json& request) {
      return desktop->control(request);
    };
    // The control function shares the desktop; the platform is a view of it.
    struct Shared final : dunlin::PlatformWrapper, CaptureSharing {
      explicit Shared(std::shared_ptr<Desktop> d) : PlatformWrapper(*d), keep(std::move(d)) {}
      SharedCapture captureShared(const dunlin::ShareableWindow& window, int width,
                                  int height) override {
        return keep->captureShared(window, width, height);
      }
      std::shared_ptr<Desktop> keep;
    };
    return LoadedDesktop{std::make_unique<Shared>(desktop), std::move(control)};
  });
}
