// The backend for a machine with no desktop to reach: nothing runs, nothing
// is trusted, no session facts (so the screen counts as unlocked).
#pragma once

#include <memory>

#include "seam/platform.h"

namespace dunlin {

std::unique_ptr<Platform> makeNoDesktop();

}  // namespace dunlin
