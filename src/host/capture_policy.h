// The capture lock as the run mode holds it around a capture.
#pragma once

#include "host/state.h"
#include "vision/ocr.h"

namespace dunlin {

// One-shot: the lock for the one capture, released by it when it ends.
// Serve: the lock kept for the life of the process in state.lifeLock, taken
// by the first capture that finds it free when the start could not. Busy when
// another process holds it; never waits. `state` must outlive the policy.
CaptureLockPolicy captureLockPolicy(State& state);

}  // namespace dunlin
