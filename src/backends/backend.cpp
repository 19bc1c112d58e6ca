#include "backends/backend.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "backends/no_desktop.h"
#include "backends/remote.h"
#include "backends/remote_link.h"

namespace dunlin {

std::string defaultDesktopSocket() {
  return "/tmp/dunlin-sim-" + std::to_string(::getuid()) + "/desktop.sock";
}

std::unique_ptr<Platform> openDesktop() {
  const char* named = std::getenv("DUNLIN_DESKTOP");
  std::string path = (named && *named) ? named : defaultDesktopSocket();
  if (std::unique_ptr<Platform> remote = connectRemoteDesktop(path)) return remote;
  // A simulator that is there but full is not an empty desktop: say so on
  // standard error, the one place besides the outcome a caller can see.
  std::string why;
  bool refused = false;
  if (!remote::Link::open(path, wire::Clock::now() + remote::Timeouts{}.connect, why, &refused) &&
      refused)
    std::fprintf(stderr, "dunlin: %s; running with no desktop\n", why.c_str());
  return makeNoDesktop(path);
}

}  // namespace dunlin
