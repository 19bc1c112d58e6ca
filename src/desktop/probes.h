// Two questions about the login session and the screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "seam/platform.h"

namespace dunlin {

// Whole seconds since the last input of the session, truncated. A time that
// is not a number or negative gives 0; one beyond the 64-bit range saturates.
std::int64_t idleSeconds(Platform& p);

// Distinct owners of windows above the normal layer, front to back.
std::vector<std::string> floatingOwners(Platform& p);

}  // namespace dunlin
