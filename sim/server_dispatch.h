// One request of the simulator socket answered against the served desktop.
#pragma once

#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/mutex.h"
#include "seam/platform.h"
#include "sim/server_elements.h"

namespace dunlin::sim {

// The control channel of the served desktop (sim::Desktop::control).
using ControlFn = std::function<nlohmann::json(const nlohmann::json&)>;

// What one server serves. The command-side methods and control run one at a
// time under `commandLock`, as the seam's contract has them called from one
// thread; capture methods and sleeps run alongside them, as a capture thread's
// calls do in-process.
struct Served {
  Served(Platform& p, ControlFn c, std::uint64_t runKey)
      : platform(p), control(std::move(c)), elements(runKey) {}
  Platform& platform;
  ControlFn control;
  Mutex commandLock;
  ElementTable elements;
};

struct Reply {
  nlohmann::json message;
  std::optional<Bitmap> image;  // pixels to send after the message
};

// Never throws: a request that cannot be taken, or a desktop that throws,
// gives a {"fault": text} reply.
Reply dispatch(Served& served, const nlohmann::json& request);

}  // namespace dunlin::sim
