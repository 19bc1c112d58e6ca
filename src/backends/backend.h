// Which desktop this process talks to: chosen once, at start.
#pragma once

#include <memory>
#include <string>

#include "seam/platform.h"

namespace dunlin {

// The simulator socket of the user when DUNLIN_DESKTOP names none:
// "/tmp/dunlin-sim-<uid>/desktop.sock".
std::string defaultDesktopSocket();

// The remote desktop when DUNLIN_DESKTOP names a socket or the user's default
// socket answers; else no desktop.
std::unique_ptr<Platform> openDesktop();

}  // namespace dunlin
