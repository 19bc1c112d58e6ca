// The desktop of a running dunlin-sim, reached over its Unix socket.
//
// Calls from several threads run at once, each over its own connection of a
// small pool, so a capture that stalls does not hold up attribute reads. Every
// call is bounded in time. While the simulator is gone (or hangs), the backend
// answers as "no desktop" does: nothing runs, nothing is trusted, element
// operations fail, no session dictionary; calls fail at once, and the backend
// reconnects when a simulator answers at the path again. Handles from an
// earlier simulator never name elements of a later one.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "backends/remote_link.h"
#include "seam/platform.h"

namespace dunlin {

// nullptr when nothing answers at the path.
std::unique_ptr<Platform> connectRemoteDesktop(const std::string& socketPath);
std::unique_ptr<Platform> connectRemoteDesktop(const std::string& socketPath,
                                               remote::Timeouts timeouts);

struct ControlResult {
  std::optional<nlohmann::json> reply;  // the simulator's control reply
  std::string error;                    // why there is none
};

// One request of the simulator's control channel.
ControlResult remoteControl(const std::string& socketPath, const nlohmann::json& request,
                            std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace dunlin
