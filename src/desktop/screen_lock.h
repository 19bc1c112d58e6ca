// Whether anyone can see the screen: a locked screen shows no window.
#pragma once

#include "seam/platform.h"

namespace dunlin {

// Whether the login session's screen is locked (or the session is off the
// console). No dictionary, or neither fact in it: false.
bool screenLocked(Platform& desktop);

}  // namespace dunlin
