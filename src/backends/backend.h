// Which desktop this process talks to: chosen once, at start.
#pragma once

#include <memory>
#include <string>

#include "seam/platform.h"

namespace dunlin {

// The simulator socket of the user when DUNLIN_DESKTOP names none:
// "/tmp/dunlin-sim-<uid>/desktop.sock".
std::string defaultDesktopSocket();

// The remote desktop at DUNLIN_DESKTOP when it is set (and not empty), else at
// the user's default socket; no desktop when nothing answers there. A set
// DUNLIN_DESKTOP is the only place looked at: a wrong one never falls back to
// another desktop.
std::unique_ptr<Platform> openDesktop();

}  // namespace dunlin
