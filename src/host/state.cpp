#include "host/state.h"

#include <unistd.h>

namespace dunlin {

std::string captureLockPathForUser() {
  return "/tmp/dunlin-capture-" + std::to_string(::getuid()) + ".lock";
}

State initialState(std::string cmd) {
  State s;
  s.captureLockPath = captureLockPathForUser();
  s.cmd = std::move(cmd);
  return s;
}

}  // namespace dunlin
