// What a command runs with: the desktop, the process state, and where one-shot
// parameters come from.
#pragma once

#include <functional>
#include <string>

#include "host/state.h"
#include "seam/platform.h"

namespace dunlin {

struct Context {
  Platform& desktop;
  State& state;
  // Reads standard input to its end (one-shot parameters).
  std::function<std::string()> readInput;
};

}  // namespace dunlin
