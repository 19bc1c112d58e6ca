// One request of the simulator socket answered against the served desktop.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/mutex.h"
#include "seam/pixel_store.h"
#include "seam/platform.h"
#include "sim/server_elements.h"
#include "sim/server_reads.h"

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
  KeptReads reads;  // under commandLock; holds cursors that name `elements`
};

struct Reply {
  nlohmann::json message;
  std::optional<Bitmap> image;  // pixels to send after the message
  // Or pixels the desktop keeps, sent from where they lie.
  std::shared_ptr<const Bitmap> shared;

  Reply(nlohmann::json m, std::optional<Bitmap> i) : message(std::move(m)), image(std::move(i)) {}
  Reply(nlohmann::json m, std::shared_ptr<const Bitmap> s)
      : message(std::move(m)), shared(std::move(s)) {}
  // The pixels to send after the message, if any.
  const Bitmap* pixels() const { return image ? &*image : shared.get(); }
  Reply(Reply&&) = default;
  Reply& operator=(Reply&&) = default;
  // Once sent, the pixels serve the next capture (seam/pixel_store.h).
  ~Reply() {
    if (image) keepPixels(std::move(image->rgba));
  }
};

// Never throws: a request that cannot be taken, or a desktop that throws,
// gives a {"fault": text} reply.
Reply dispatch(Served& served, const nlohmann::json& request);

}  // namespace dunlin::sim
