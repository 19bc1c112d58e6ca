#include "desktop/backend.h"

#include <unistd.h>

#include <cstdlib>

#include "desktop/no_desktop.h"
#include "desktop/remote.h"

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
