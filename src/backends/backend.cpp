#include "backends/backend.h"

#include <unistd.h>

#include <cstdlib>

#include "backends/no_desktop.h"
#include "backends/remote.h"

namespace dunlin {

std::string defaultDesktopSocket() {
  return "/tmp/dunlin-sim-" + std::to_string(::getuid()) + "/desktop.sock";
}

std::unique_ptr<Platform> openDesktop() {
  const char* named = std::getenv("DUNLIN_DESKTOP");
  std::string path = (named && *named) ? named : defaultDesktopSocket();
  if (std::unique_ptr<Platform> remote = connectRemoteDesktop(path)) return remote;
  return makeNoDesktop();
}

}  // namespace dunlin
