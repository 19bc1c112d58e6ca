// The backend for a machine with no desktop to reach: nothing runs, nothing
// is trusted, no session facts (so the screen counts as unlocked).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "seam/platform.h"

namespace dunlin {

// `lookedAt`: where a desktop was looked for and did not answer (its
// unreachableAt).
std::unique_ptr<Platform> makeNoDesktop(std::optional<std::string> lookedAt = std::nullopt);

}  // namespace dunlin
