// Which of the shareable windows is the reception window to capture.
#pragma once

#include <optional>
#include <vector>

#include "seam/platform.h"

namespace dunlin {

// The first window, in the platform's order, owned by the workbench (bundle
// identifier exactly) whose title ends with a reception tail (the tails tried
// in their order); an absent title counts as "". nullopt when none.
std::optional<ShareableWindow> receptionWindow(const std::vector<ShareableWindow>& windows);

}  // namespace dunlin
