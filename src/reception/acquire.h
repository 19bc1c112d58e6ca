// The one way a command obtains the reception window.
#pragma once

#include "reception/reception.h"
#include "seam/platform.h"

namespace dunlin {

// The inspected reception window, with a modal dialog that has a titled
// button standing in as its sheet when it has none of its own. Otherwise ends
// the command: "no-ax-permission", "not-running", "ax-broken" (with
// "titles") or "no-reception-window" (with "titles"), in that order.
Reception reception(Platform& p);

}  // namespace dunlin
