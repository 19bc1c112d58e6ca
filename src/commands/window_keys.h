// The keys of a snapshot that come from the window alone, without a capture:
// shared by "snapshot" and "wait".
#pragma once

#include "base/outcome.h"
#include "reception/reception.h"
#include "seam/platform.h"

namespace dunlin::commands {

// "ok", "account", "header", "status", "win", "input", "convs", "listBox",
// "msgBox", "sideBox", "sheet" (where present), "active" and "notice" (after
// a fresh lookup of the workbench); "partial" and "partialWhy" when the
// window was not read whole (then "header" is left out when it read empty).
Outcome windowKeys(Platform& p, const Reception& r);

}  // namespace dunlin::commands
