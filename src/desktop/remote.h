// The desktop of a running dunlin-sim, reached over its Unix socket.
#pragma once

#include <memory>
#include <string>

#include "desktop/platform.h"

namespace dunlin {

// nullptr when nothing answers at the path.
std::unique_ptr<Platform> connectRemoteDesktop(const std::string& socketPath);

}  // namespace dunlin
