#include "desktop/remote.h"

namespace dunlin {

// The socket protocol lands with the simulator server.
std::unique_ptr<Platform> connectRemoteDesktop(const std::string&) { return nullptr; }

}  // namespace dunlin
