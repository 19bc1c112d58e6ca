// What a command runs with: the desktop, the process state, and where one-shot
// parameters come from.
#pragma once

#include <functional>
#include <string>

#include "desktop/platform.h"
#include "host/state.h"

namespace dunlin {

struct Context {
  Platform& desktop;
  State& state;
  // Reads standard input to its end (one-shot parameters).
  std::function<std::string()> readInput;
};

}  // namespace dunlin
