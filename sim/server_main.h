// The dunlin-sim program: serve a desktop on a socket, run a command under a
// fresh simulator, or send one control request (see docs/simulator-cli.md).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "seam/platform.h"
#include "sim/server_dispatch.h"

namespace dunlin::sim {

struct LoadedDesktop {
  std::unique_ptr<Platform> desktop;
  ControlFn control;
};

// Makes the desktop of a scene (nullptr: the embedded scene), on a virtual
// clock or the real one. Throws for a scene it cannot load; the message names
// the place in the scene.
using DesktopLoader = std::function<LoadedDesktop(const nlohmann::json* scene, bool virtualClock)>;

// The whole program, given the arguments after its name; returns the exit status.
int runSimulator(const std::vector<std::string>& args, const DesktopLoader& load);

}  // namespace dunlin::sim
